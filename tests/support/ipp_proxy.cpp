/*
 * Relays bytes between clients of its own unix socket and the scheduler's socket, and spoils one
 * exchange on purpose. Start() makes the listening socket and the stop pipe, then a thread; from
 * there Run() on that thread has links_ to itself until the destructor has joined it. Accept()
 * pairs each client with a new upstream connection, and FromClient() and FromServer() move one
 * read each way, returning false to have the pair closed. FromClient() also looks for the
 * operation to spoil and sets flags in the Link that later reads obey.
 */
#include "support/ipp_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <utility>

namespace tavo::cups_test {
namespace {

// The IPP operations the faults are made at.
constexpr unsigned char kCreateJob = 0x05;
constexpr unsigned char kSendDocument = 0x06;
// An IPP request begins with its version (1.x or 2.x), the operation, a
// request id, the operation-attributes tag and the charset's value tag.
constexpr std::size_t kRequestHeaderBytes = 10;

// Where a request for the operation begins in the bytes; nullopt for none.
std::optional<std::size_t> RequestAt(const std::string& bytes, unsigned char operation) {
  // Searches the raw stream, so HTTP headers need no parsing. A Create-Job in IPP 2.0 matches as
  // 02 00 00 05, four bytes of request id, 01 47; the minor version and the id may be anything.
  // Fewer than ten bytes give nullopt at once.
  for (std::size_t at = 0; at + kRequestHeaderBytes <= bytes.size(); ++at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    if ((byte(0) == 1 || byte(0) == 2) && byte(2) == 0 && byte(3) == operation && byte(8) == 0x01 && byte(9) == 0x47) {
      return at;
    }
  }
  return std::nullopt;
}

// send may take just a part, and the loop goes on with the rest. A length of 0 succeeds without a
// call, which keeps a link open when FromClient() holds back all it read.
bool WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    // A side that went away is an error here, not a SIGPIPE that ends the test.
    const ssize_t written = ::send(fd, bytes, length, MSG_NOSIGNAL);
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// The copy stops one short of the array, so the zero from the initialisation still ends the name.
// The path has to fit sun_path.
int ConnectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

IppProxy::IppProxy(std::string upstream, std::string socket, Fault fault)
    : upstream_(std::move(upstream)), socket_(std::move(socket)), fault_(fault) {}

// The byte wakes poll, which waits without a limit. The join must come before the closes, because
// the thread uses these descriptors and links_.
IppProxy::~IppProxy() {
  if (thread_.joinable()) {
    const char byte = 1;
    (void)!::write(stop_[1], &byte, 1);
    thread_.join();
  }
  for (const Link& link : links_) {
    ::close(link.client);
    ::close(link.server);
  }
  for (const int fd : {listen_fd_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(socket_.c_str());
}

// bind fails on a name that exists, hence the unlink before it. The thread starts last, when the
// listener and the stop pipe are ready for it; after a failure the destructor closes what was
// opened.
bool IppProxy::Start() {
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  ::unlink(socket_.c_str());
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
    return false;
  }
  // An ordinary user's program must reach it when the test runs as root.
  ::chmod(socket_.c_str(), 0777);
  thread_ = std::thread(&IppProxy::Run, this);
  return true;
}

void IppProxy::Run() {
  for (;;) {
    // Rebuilt every round: the stop pipe at 0, the listener at 1, then link i with its client at 2
    // + 2i and its server at 3 + 2i, so link 1 sits at 4 and 5.
    std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const Link& link : links_) {
      fds.push_back({link.client, POLLIN, 0});
      fds.push_back({link.server, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) return;
    // Accept() may append a link that has no entry in fds; this count keeps the loop from looking
    // for one.
    const std::size_t polled = links_.size();
    if (fds[1].revents != 0) Accept();  // after the links polled, which are read now
    // Survivors are moved to a new list, so the indexes of links_ stay in step with fds during the
    // loop.
    std::vector<Link> kept;
    for (std::size_t i = 0; i < links_.size(); ++i) {
      Link& link = links_[i];
      bool open = true;
      if (i < polled && fds[2 + 2 * i].revents != 0) open = FromClient(link);
      if (open && i < polled && fds[3 + 2 * i].revents != 0) open = FromServer(link);
      if (open) {
        kept.push_back(link);
      } else {
        ::close(link.client);
        ::close(link.server);
      }
    }
    links_ = std::move(kept);
  }
}

void IppProxy::Accept() {
  const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  const int server = ConnectTo(upstream_);
  // A client whose upstream cannot be reached sees its connection close and is not left waiting.
  if (server < 0) {
    ::close(client);
    return;
  }
  Link link;
  link.client = client;
  link.server = server;
  links_.push_back(std::move(link));
}

bool IppProxy::FromClient(Link& link) {
  char bytes[8192];
  const ssize_t count = ::read(link.client, bytes, sizeof bytes);
  if (count <= 0) return false;
  // The bytes are still read and thrown away, so the client's writes do not stall and its close is
  // noticed.
  if (link.hold_client) return true;
  const std::size_t before = link.seen.size();
  link.seen.append(bytes, static_cast<std::size_t>(count));
  std::size_t passed = static_cast<std::size_t>(count);
  if (!faulted_ && fault_ != Fault::None) {
    const unsigned char operation = fault_ == Fault::HoldSendDocument ? kSendDocument : kCreateJob;
    // The header may have begun in an earlier read.
    const std::size_t from = before >= kRequestHeaderBytes ? before - kRequestHeaderBytes : 0;
    if (const auto at = RequestAt(link.seen.substr(from), operation)) {
      // Set once for the whole proxy: later requests of the same kind make no further fault.
      faulted_ = true;
      if (fault_ == Fault::HoldSendDocument) {
        link.hold_client = true;
        const std::size_t request = from + *at;
        // What came before the request still goes through. With 500 bytes seen earlier and the
        // request at 620, the first 120 new bytes pass; a request that began in an earlier read
        // lets none pass.
        passed = request > before ? request - before : 0;
      } else {
        // Set before the request is passed on below, so the answer cannot slip through.
        link.lose_answers = true;
      }
    }
  }
  return WriteAll(link.server, bytes, passed);
}

// With lose_answers the scheduler's side is still drained and the link stays open, so the client
// waits for an answer and sees no close.
bool IppProxy::FromServer(Link& link) {
  char bytes[8192];
  const ssize_t count = ::read(link.server, bytes, sizeof bytes);
  if (count <= 0) return false;
  return link.lose_answers || WriteAll(link.client, bytes, static_cast<std::size_t>(count));
}

}  // namespace tavo::cups_test
