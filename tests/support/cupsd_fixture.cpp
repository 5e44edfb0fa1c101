/*
 * Runs a private cupsd for one test. The constructor makes the directory tree and both
 * configuration files, and leaves any failure in error_, which makes Start() refuse.
 * ListenOnLoopback() may then add to cupsd.conf, before Start() spawns the scheduler that reads
 * it. From there on the CUPS tools run as child processes aimed at the socket, Jobs() and
 * Answers() speak to it through libcups, and Document() and SpooledDocuments() look straight into
 * the spool directory. pid_ is positive from a successful spawn until the child is reaped, and the
 * destructor stops that child before it deletes the tree.
 */
#include "support/cupsd_fixture.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pc/monotonic_clock.h"
#include "support/file_text.h"
#include "support/system_tool.h"

namespace tavo::cups_test {
namespace {

using namespace std::chrono_literals;

// Generous: a scheduler starts in a fraction of a second on a quiet machine.
constexpr auto kStartTimeout = 30s;
// How long Stop(), and so the destructor, waits after SIGTERM before it turns to SIGKILL.
constexpr auto kStopTimeout = 10s;
constexpr auto kPollPeriod = 50ms;

// Starts a program, named by its full path, with its output in a log file;
// the child dies with the test.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& log_path,
            const std::vector<std::pair<std::string, std::string>>& environment) {
  // The pointers borrow from arguments; the child execs from its own copy of that memory, so
  // nothing needs to be duplicated.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  // The parent leaves here, with the child's id or with -1 when fork failed. All that follows runs
  // in the child and ends in execv or _exit.
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
  // O_CLOEXEC closes these two originals at exec. The copies that dup2 puts on 0 to 2 do not
  // inherit the flag and stay open for the program.
  const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::dup2(null, STDIN_FILENO);
  ::dup2(log, STDOUT_FILENO);
  ::dup2(log, STDERR_FILENO);
  ::execv(argv[0], argv.data());
  // Reached when execv has failed, as it does not return otherwise. The message lands in the log
  // through fd 2, where the caller finds it.
  const std::string failure = "cannot run " + arguments.front() + ": " + std::strerror(errno) + "\n";
  (void)!::write(STDERR_FILENO, failure.data(), failure.size());
  ::_exit(127);
}

// Polls with WNOHANG because waitpid has no timeout of its own. On false the child is still
// unreaped, which is why Stop() waits for it once more after SIGKILL.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int& status) {
  const auto until = tavo::MonotonicClock::now() + timeout;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (tavo::MonotonicClock::now() >= until) return false;
    std::this_thread::sleep_for(kPollPeriod);
  }
  return true;
}

}  // namespace

Cupsd::Cupsd() {
  char pattern[] = "/tmp/tavo-cupsd-XXXXXX";
  // directory_ stays empty on this path, and that tells the destructor there is nothing to delete.
  if (::mkdtemp(pattern) == nullptr) {
    error_ = "no temporary directory";
    return;
  }
  directory_ = pattern;
  socket_ = directory_ + "/cups.sock";
  // The scheduler's helpers run as user lp: they must reach the directory.
  ::chmod(directory_.c_str(), 0755);
  if (!WriteConfiguration()) error_ = "cannot write the configuration in " + directory_;
}

// The scheduler has to end first, so that it does not write into the tree while the tree is being
// removed.
Cupsd::~Cupsd() {
  Stop();
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

bool Cupsd::WriteConfiguration() {
  // mkdir makes one level at a time, so "spool" must come before "spool/tmp".
  for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ssl"}) {
    const std::string path = directory_ + "/" + sub;
    if (::mkdir(path.c_str(), 0755) != 0) return false;
  }
  const std::string& d = directory_;
  // PreserveJobFiles keeps the documents that Document() reads, and PreserveJobHistory keeps
  // finished jobs in the list that Jobs() returns. No section has an AuthType or Require line, so
  // these rules ask no login of lpadmin.
  std::ofstream(d + "/cupsd.conf") << "Listen " << socket_ << "\n"
                                   << "LogLevel warn\n"
                                   << "PreserveJobFiles Yes\n"
                                   << "PreserveJobHistory Yes\n"
                                   << "Browsing No\n"
                                   << "WebInterface No\n"
                                   << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                   << "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                                   << "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
  // The working directories and logs move into the tree, while ServerBin and DataDir use the
  // installed package. FileDevice Yes permits the file: address that AddQueue() gives its queues.
  std::ofstream(d + "/cups-files.conf") << "ServerRoot " << d << "\n"
                                        << "RequestRoot " << d << "/spool\n"
                                        << "TempDir " << d << "/spool/tmp\n"
                                        << "CacheDir " << d << "/cache\n"
                                        << "StateDir " << d << "/state\n"
                                        << "ServerKeychain " << d << "/ssl\n"
                                        << "ErrorLog " << d << "/log/error_log\n"
                                        << "AccessLog " << d << "/log/access_log\n"
                                        << "PageLog " << d << "/log/page_log\n"
                                        << "ServerBin /usr/lib/cups\n"
                                        << "DataDir /usr/share/cups\n"
                                        << "FileDevice Yes\n"
                                        << "SystemGroup root\n";
  return std::ifstream(d + "/cups-files.conf").good();
}

// Binding with sin_port left at 0 makes the kernel choose a free port, and getsockname reads the
// choice back. The socket is closed before the return, so nothing reserves the port for the
// caller. The result is 0 when a step fails.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// Adds a second Listen line beside the unix socket's. Without a port the file stays as it was.
int Cupsd::ListenOnLoopback() {
  const int port = FreeLoopbackPort();
  if (port != 0) std::ofstream(directory_ + "/cupsd.conf", std::ios::app) << "Listen 127.0.0.1:" << port << "\n";
  return port;
}

// Polls until a real request is answered, because a running process need not be listening yet. An
// early exit gives false with the child's output and error log in error_. A timeout also gives
// false, but leaves the child running for Stop() or the destructor.
bool Cupsd::Start() {
  if (!error_.empty()) return false;
  const test::SystemToolPath cupsd = test::FindSystemTool("cupsd");
  if (cupsd.path.empty()) {
    error_ = cupsd.error;
    return false;
  }
  // -f keeps cupsd in the foreground, so that the forked process is the scheduler itself. If it
  // went into the background, the loop below would take the parent's exit for a failed start.
  pid_ = Spawn({cupsd.path, "-f", "-c", directory_ + "/cupsd.conf", "-s", directory_ + "/cups-files.conf"},
               directory_ + "/cupsd.out", {});
  const auto until = tavo::MonotonicClock::now() + kStartTimeout;
  while (!Answers()) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped now, so its number may pass to another process; Stop() must not signal
      // it.
      pid_ = -1;
      error_ = "cupsd ended at start: " + FileText(directory_ + "/cupsd.out") + FileText(directory_ + "/log/error_log");
      return false;
    }
    if (tavo::MonotonicClock::now() >= until) {
      error_ = "cupsd does not answer on " + socket_;
      return false;
    }
    std::this_thread::sleep_for(kPollPeriod);
  }
  return true;
}

// cupsDoRequest frees the request itself, so the response is all that is left to delete. The
// connection attempt is limited to 1000 ms, which lets Start() get back to its check for an early
// exit.
bool Cupsd::Answers() {
  http_t* http =
      httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr);
  if (http == nullptr) return false;
  ipp_t* response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/");
  const bool answered = response != nullptr;
  ippDelete(response);
  httpClose(http);
  return answered;
}

// SIGCONT goes first because a process stopped by Freeze() would leave SIGTERM pending. The guard
// makes a second call do nothing, and keeps 0 and -1 away from kill, which would take them for
// whole groups of processes.
void Cupsd::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitForExit(pid_, kStopTimeout, status)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

// The kernel goes on completing connections up to the listen backlog while the process is stopped,
// so clients connect and then wait.
void Cupsd::Freeze() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void Cupsd::Thaw() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

bool Cupsd::Command(const std::vector<std::string>& arguments) {
  std::string output;
  if (Run(arguments, output)) return true;
  error_ = arguments.front() + " failed: " + output;
  return false;
}

std::optional<std::string> Cupsd::NotCompletedJobs() {
  std::string output;
  // The tool's exit decides, not its text, since an empty output is a valid answer.
  if (!Run({"lpstat", "-W", "not-completed", "-o"}, output)) {
    error_ = "lpstat failed: " + output;
    return std::nullopt;
  }
  return output;
}

// The two variables point the tool at this scheduler and its directory. A tool that was killed by
// a signal counts as failed, and its output is read all the same.
bool Cupsd::Run(const std::vector<std::string>& arguments, std::string& output) {
  const std::string log = directory_ + "/command.out";
  // Spawn() appends to its log, so a file left here would put the previous command's output in
  // front of this one's.
  std::remove(log.c_str());
  const test::SystemToolPath tool = test::FindSystemTool(arguments.front());
  if (tool.path.empty()) {
    error_ = tool.error;
    return false;
  }
  // execv does not search PATH, so the full path replaces the bare name.
  std::vector<std::string> command = arguments;
  command.front() = tool.path;
  const pid_t pid = Spawn(command, log, {{"CUPS_SERVER", socket_}, {"CUPS_SERVERROOT", directory_}});
  int status = 0;
  if (pid < 0 || !WaitForExit(pid, kStartTimeout, status)) {
    output = "did not end";
    return false;
  }
  output = FileText(log);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Cupsd::AddQueue(const std::string& name) {
  // -E after -p enables the queue and lets it accept jobs; ahead of -p, lpadmin would read it as a
  // demand for encryption.
  return Command({"lpadmin", "-p", name, "-E", "-v", "file:///dev/null"});
}

bool Cupsd::SetDefault(const std::string& name) { return Command({"lpadmin", "-d", name}); }

// A failed connection gives an empty list, the same as a scheduler without jobs.
std::vector<Job> Cupsd::Jobs() {
  std::vector<Job> result;
  http_t* http =
      httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (http == nullptr) return result;
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) {
    // The strings belong to the array that cupsFreeJobs() releases, so they are copied here. A
    // null one becomes "", as std::string cannot be built from null.
    result.push_back(Job{jobs[i].id, jobs[i].dest ? jobs[i].dest : "", jobs[i].title ? jobs[i].title : "",
                         jobs[i].format ? jobs[i].format : "", static_cast<int>(jobs[i].state)});
  }
  cupsFreeJobs(count, jobs);
  httpClose(http);
  std::sort(result.begin(), result.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
  return result;
}

// CUPS names a job's first document after the job id, padded to five digits: job 7 is
// spool/d00007-001. A missing file and an empty document both give "".
std::string Cupsd::Document(int job_id) const {
  char name[32];
  std::snprintf(name, sizeof name, "/spool/d%05d-001", job_id);
  return FileText(directory_ + name);
}

int Cupsd::SpooledDocuments() const {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory_ + "/spool", ignored)) {
    // Documents begin with "d"; the control files begin with "c" and the tmp directory with "t",
    // so neither is counted.
    if (entry.path().filename().string().starts_with("d")) ++count;
  }
  return count;
}

// nullopt asks for a variable to be removed. HOME moves so that the user's own lpoptions are not
// found, and LPDEST and PRINTER go because they would name a default queue.
std::vector<std::pair<std::string, std::optional<std::string>>> Cupsd::Environment() const {
  return {{"CUPS_SERVER", socket_},
          {"CUPS_SERVERROOT", directory_},
          {"HOME", directory_},
          {"LPDEST", std::nullopt},
          {"PRINTER", std::nullopt}};
}

// Changes the environment of the whole test process and does not restore it.
void Cupsd::UseInThisProcess() const {
  for (const auto& [name, value] : Environment()) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // libcups may have settled on a server before the variables changed, so it is told directly as
  // well.
  cupsSetServer(socket_.c_str());
}

}  // namespace tavo::cups_test
