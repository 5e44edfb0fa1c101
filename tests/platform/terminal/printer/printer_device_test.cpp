#include "platform/terminal/printer/printer_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/error_of.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

// ---------------------------------------------------------------------------
// Failure mapping

struct FailureCase {
  PrinterStage stage;
  int errno_value;
  std::optional<uint8_t> lp_status;
  Error expected;
};

const FailureCase kFailureCases[] = {
    {PrinterStage::Open, ENOENT, {}, Error::kDeviceUnavailable},        // no node at the path
    {PrinterStage::Open, ENXIO, {}, Error::kDeviceUnavailable},         // FIFO without reader, absent unit
    {PrinterStage::Open, ENODEV, {}, Error::kDeviceUnavailable},        // driver without device
    {PrinterStage::Open, ENOTDIR, {}, Error::kDeviceUnavailable},       // path through a file
    {PrinterStage::Open, EISDIR, {}, Error::kDeviceUnavailable},        // a directory
    {PrinterStage::Open, ELOOP, {}, Error::kDeviceUnavailable},         // symbolic link loop
    {PrinterStage::Open, ENAMETOOLONG, {}, Error::kDeviceUnavailable},  // absurd path
    {PrinterStage::Open, EACCES, {}, Error::kPermissionDenied},         // no write permission
    {PrinterStage::Open, EPERM, {}, Error::kPermissionDenied},          // policy
    {PrinterStage::Open, EROFS, {}, Error::kPermissionDenied},          // read-only mount
    {PrinterStage::Open, EBUSY, {}, Error::kPermissionDenied},          // port in use
    {PrinterStage::Open, EIO, {}, Error::kDeviceIoError},               // unlisted at open
    {PrinterStage::Open, ENOSPC, {}, Error::kDeviceIoError},            // paper-out meaning holds only for writes
    {PrinterStage::Open, EINVAL, {}, Error::kDeviceIoError},            // anything else
    {PrinterStage::Open, EIO, 0x38, Error::kDeviceIoError},             // a status byte means nothing at open
    {PrinterStage::NotCharDevice, 0, {}, Error::kDeviceUnavailable},    // file, FIFO, directory
    {PrinterStage::Deadline, EINTR, {}, Error::kDeviceTimeout},         // interrupted by the alarm
    {PrinterStage::Deadline, EAGAIN, {}, Error::kDeviceTimeout},        // busy until the end
    {PrinterStage::Write, ENOSPC, {}, Error::kOutOfPaper},              // paper out, /dev/full
    {PrinterStage::Write, ENOSPC, 0x18, Error::kOutOfPaper},            // status consulted only for EIO
    {PrinterStage::Write, ENODEV, {}, Error::kDeviceUnavailable},       // unplugged
    {PrinterStage::Write, ENXIO, {}, Error::kDeviceUnavailable},        // unit gone
    {PrinterStage::Write, EACCES, {}, Error::kPermissionDenied},        // permission withdrawn
    {PrinterStage::Write, EPERM, {}, Error::kPermissionDenied},         // policy
    {PrinterStage::Write, EROFS, {}, Error::kPermissionDenied},         // write-protected
    {PrinterStage::Write, EBUSY, {}, Error::kPermissionDenied},         // port taken
    {PrinterStage::Write, EIO, {}, Error::kDeviceIoError},              // hung-up terminal, no lp status
    {PrinterStage::Write, EIO, 0x38, Error::kOutOfPaper},               // decoded: paper out
    {PrinterStage::Write, EIO, 0x08, Error::kDeviceTimeout},            // decoded: off line
    {PrinterStage::Write, EIO, 0x10, Error::kDeviceFault},              // decoded: error line
    {PrinterStage::Write, EIO, 0xD8, Error::kDeviceIoError},            // decoded: nothing wrong shown
    {PrinterStage::Write, ENOENT, {}, Error::kDeviceIoError},           // open-only meanings do not apply
    {PrinterStage::Write, EISDIR, {}, Error::kDeviceIoError},           // open-only meanings do not apply
    {PrinterStage::Write, EPIPE, {}, Error::kDeviceIoError},            // anything else
    {PrinterStage::Write, EINVAL, {}, Error::kDeviceIoError},           // anything else
};

TEST(PrinterDeviceFailureTest, MapsEachReportToItsError) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(c.stage) << " errno " << c.errno_value << " status "
                                    << (c.lp_status ? int{*c.lp_status} : -1));
    EXPECT_EQ(PrinterErrorFor({c.stage, c.errno_value, c.lp_status}), c.expected);
  }
}

struct StatusCase {
  uint8_t status;
  Error expected;
};

const StatusCase kStatusCases[] = {
    {0x38, Error::kOutOfPaper},     // paper out, selected, error line quiet
    {0x28, Error::kOutOfPaper},     // paper out wins over not selected
    {0x20, Error::kDeviceTimeout},  // paper out but error line active: not selected decides
    {0x30, Error::kDeviceFault},    // paper out with error line active, selected
    {0x08, Error::kDeviceTimeout},  // not selected, error line quiet
    {0x00, Error::kDeviceTimeout},  // not selected, error line active: not selected first
    {0x10, Error::kDeviceFault},    // selected, error line active
    {0x18, Error::kDeviceIoError},  // selected, no error: nothing to name
    {0xD8, Error::kDeviceIoError},  // busy and acknowledge bits do not matter
    {0x1F, Error::kDeviceIoError},  // reserved low bits ignored, ready
    {0x17, Error::kDeviceFault},    // reserved low bits ignored, error line active
    {0xFF, Error::kOutOfPaper},     // every line high: paper out with error line quiet
};

TEST(PrinterDeviceStatusTest, DecodesStatusBitsInOrder) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int{c.status});
    EXPECT_EQ(PrinterErrorForStatus(c.status), c.expected);
    EXPECT_EQ(PrinterErrorFor({PrinterStage::Write, EIO, c.status}), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Character devices of the system.

TEST(PrinterDeviceSystemTest, DevNullAcceptsEveryByte) {
  PrinterDevice device("/dev/null");
  for (int byte = 0; byte < 256; ++byte) {
    ASSERT_EQ(device.Write(static_cast<uint8_t>(byte)), Error::kNone) << byte;
  }
  EXPECT_TRUE(device.is_open());
}

int g_alarms_seen = 0;
void CountAlarm(int) { ++g_alarms_seen; }

TEST(PrinterDeviceSystemTest, DeliveredByteLeavesNoAlarmBehind) {
  struct sigaction counting {};
  counting.sa_handler = &CountAlarm;
  sigemptyset(&counting.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGALRM, &counting, &saved), 0);
  g_alarms_seen = 0;

  PrinterDevice device("/dev/null", 20);
  EXPECT_EQ(device.Write('a'), Error::kNone);
  poll(nullptr, 0, 200);  // well past the byte's deadline: a live timer fires here
  struct sigaction after {};
  sigaction(SIGALRM, nullptr, &after);
  sigaction(SIGALRM, &saved, nullptr);

  EXPECT_EQ(g_alarms_seen, 0);
  EXPECT_EQ(after.sa_handler, &CountAlarm);
}

TEST(PrinterDeviceSystemTest, DevFullIsOutOfPaper) {
  PrinterDevice device("/dev/full");
  EXPECT_EQ(device.Write('a'), Error::kOutOfPaper);
  EXPECT_TRUE(device.is_open());  // opened fine; only the write failed
  EXPECT_EQ(device.Write('b'), Error::kOutOfPaper);
}

// ---------------------------------------------------------------------------
// A guard against hangs: if the guarded block has not finished after a
// generous limit, `rescue` is run over and over (drain the terminal, open the
// FIFO's other end) until it does, and the test fails instead of hanging.

class HangGuard {
 public:
  explicit HangGuard(std::function<void()> rescue) : rescue_(std::move(rescue)) {
    watcher_ = std::thread([this] { Watch(); });
  }
  ~HangGuard() { Finish(); }

  // True once the limit has passed and the rescue has begun.
  bool fired() const { return fired_; }

  // Ends the guarded block; true when the rescue had to step in.
  bool Finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    return fired_;
  }

 private:
  static constexpr auto kLimit = std::chrono::seconds(20);

  void Watch() {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, kLimit, [this] { return done_; })) return;
    fired_ = true;
    while (!done_) {
      lock.unlock();
      rescue_();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  std::function<void()> rescue_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread watcher_;
};

// ---------------------------------------------------------------------------
// A pseudo-terminal standing in for the printer: the device writes to the
// slave by its name, the test reads what arrived on the master.

class PrinterDevicePtyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    path_ = ttyname(slave_);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  // Reads exactly `count` bytes from the master, or what came before it
  // went quiet for a second (so a missing byte fails instead of hanging).
  std::vector<uint8_t> ReadMaster(std::size_t count) {
    std::vector<uint8_t> got;
    while (got.size() < count) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 1000) != 1) break;
      uint8_t buffer[256];
      const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  // Takes whatever is waiting on the master, without blocking.
  void DrainMaster() const {
    uint8_t buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1 && read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  // Writes to the slave, bypassing the device, until the terminal takes no more.
  void FillUntilBlocked() {
    const int fd = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'f');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    EXPECT_EQ(errno, EAGAIN);
    close(fd);
  }

  // Sends bytes until one fails; the error, or 0 if a million went through
  // or the guard had to rescue a hung write.
  static Error WriteUntilFailure(PrinterDevice& device, const HangGuard& guard) {
    for (int i = 0; i < 1 << 20 && !guard.fired(); ++i) {
      if (const Error error = device.Write('x'); error != Error::kNone) return error;
    }
    return Error::kNone;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_F(PrinterDevicePtyTest, BytesArriveExactlyAndUntranslated) {
  const std::vector<uint8_t> sent = {
      'A',   // plain text
      0x0A,  // line feed alone: a cooked terminal would make it CR LF
      0x0D,  // carriage return alone: no CR-to-NL mapping
      0x09,  // tab: not expanded to blanks
      0x9C,  // £ in code page 437
      0xC4,  // ─ box drawing
      0x8A,  // è
      0x00,  // NUL
      0x04,  // Ctrl+D: no end-of-file meaning on output
      0x1A,  // Ctrl+Z
      0x7F,  // DEL
      0xFF,  // top byte, no stripping of bit 7
      'Z',   // last byte, so a trailing translation shows as a mismatch
  };
  PrinterDevice device(path_);
  for (const uint8_t byte : sent) ASSERT_EQ(device.Write(byte), Error::kNone) << int{byte};
  EXPECT_TRUE(device.is_open());
  EXPECT_EQ(ReadMaster(sent.size()), sent);
}

// The line is raw only while the program holds it; Close hands back its modes.
TEST_F(PrinterDevicePtyTest, CloseRestoresTheLineModes) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  ASSERT_NE(before.c_oflag & OPOST, 0u) << "a fresh line translates output";
  PrinterDevice device(path_);
  ASSERT_EQ(device.Write('a'), Error::kNone);
  termios during{};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_oflag & OPOST, 0u) << "raw while printing";
  device.Close();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST_F(PrinterDevicePtyTest, OpenIsLazyAndIdempotent) {
  PrinterDevice device(path_);
  EXPECT_FALSE(device.is_open());
  EXPECT_EQ(device.Open(), Error::kNone);
  EXPECT_EQ(device.Open(), Error::kNone);
  EXPECT_TRUE(device.is_open());
  EXPECT_EQ(device.Write('\n'), Error::kNone);
  EXPECT_EQ(ReadMaster(1), std::vector<uint8_t>{'\n'});
  device.Close();
  EXPECT_FALSE(device.is_open());
  device.Close();  // a second close is harmless
  EXPECT_EQ(device.Write('q'), Error::kNone);
  EXPECT_EQ(ReadMaster(1), std::vector<uint8_t>{'q'});
}

// The caller's SIGALRM arrangements, which a stalled write must leave as found.
struct AlarmSetup {
  const char* name;
  bool caller_blocks_alarm;
};

const AlarmSetup kAlarmSetups[] = {
    {"caller handles SIGALRM", false},  // the device must not steal or leave signals
    {"caller blocks SIGALRM", true},    // the deadline must still cut the write short
};

TEST_F(PrinterDevicePtyTest, StalledDeviceGivesTimeoutAndRestoresSignals) {
  FillUntilBlocked();
  for (const AlarmSetup& setup : kAlarmSetups) {
    SCOPED_TRACE(setup.name);
    struct sigaction counting {};
    counting.sa_handler = &CountAlarm;
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = SA_RESTART;
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGALRM, &counting, &saved), 0);
    sigset_t alarm_only, mask_before, mask_after, pending;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(setup.caller_blocks_alarm ? SIG_BLOCK : SIG_UNBLOCK, &alarm_only, nullptr);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
    g_alarms_seen = 0;

    PrinterDevice device(path_, 300);
    HangGuard guard([this] { DrainMaster(); });
    EXPECT_EQ(WriteUntilFailure(device, guard), Error::kDeviceTimeout);
    EXPECT_FALSE(guard.Finish()) << "the stalled write had to be rescued";
    EXPECT_TRUE(device.is_open());  // a timeout does not close the device

    poll(nullptr, 0, 100);  // a timer left armed would fire in here
    struct sigaction after {};
    sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, &CountAlarm);
    EXPECT_TRUE(after.sa_flags & SA_RESTART);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
    EXPECT_EQ(sigismember(&mask_after, SIGALRM), sigismember(&mask_before, SIGALRM));
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGALRM));
    EXPECT_EQ(g_alarms_seen, 0);

    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
  }
}

std::atomic<int> g_interruptions{0};
void CountInterruption(int) { ++g_interruptions; }

TEST_F(PrinterDevicePtyTest, WriteInterruptedByOtherSignalIsRetried) {
  FillUntilBlocked();
  PrinterDevice probe(path_, 200);
  {
    HangGuard guard([this] { DrainMaster(); });
    ASSERT_EQ(WriteUntilFailure(probe, guard), Error::kDeviceTimeout);  // the terminal is full now
  }

  struct sigaction interrupting {};
  interrupting.sa_handler = &CountInterruption;
  sigemptyset(&interrupting.sa_mask);
  interrupting.sa_flags = 0;  // no SA_RESTART: write() sees EINTR
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &saved), 0);
  g_interruptions = 0;

  // The helper interrupts the blocked write, then drains the master so the
  // retried write can finish well before the long deadline.
  std::atomic<bool> done{false};
  const pthread_t writer = pthread_self();
  std::thread helper([&] {
    poll(nullptr, 0, 100);
    pthread_kill(writer, SIGUSR1);
    poll(nullptr, 0, 100);
    while (!done) ReadMaster(4096);
  });
  PrinterDevice device(path_, 60000);
  HangGuard guard([this] { DrainMaster(); });
  const Error error = device.Write('y');
  done = true;
  EXPECT_FALSE(guard.Finish()) << "the interrupted write had to be rescued";
  helper.join();
  sigaction(SIGUSR1, &saved, nullptr);

  EXPECT_EQ(error, Error::kNone);
  EXPECT_EQ(g_interruptions, 1);
}

TEST_F(PrinterDevicePtyTest, ClosedMasterGivesDeviceIoError) {
  PrinterDevice device(path_);
  ASSERT_EQ(device.Write('a'), Error::kNone);
  ASSERT_EQ(ReadMaster(1), std::vector<uint8_t>{'a'});
  close(master_);
  master_ = -1;
  EXPECT_EQ(device.Write('b'), Error::kDeviceIoError);
  EXPECT_TRUE(device.is_open());  // an opened device stays open after a failure
  EXPECT_EQ(device.Write('c'), Error::kDeviceIoError);
}

// ---------------------------------------------------------------------------
// Paths that are not character devices: each gives 68 and the directory
// around them is left exactly as it was.

class PrinterDeviceNotADeviceTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }
  void TearDown() override {
    if (reader_ >= 0) close(reader_);
  }

  std::string In(const char* name) const { return dir_ + "/" + name; }

  // Name, type, size, mtime and contents of every entry of the directory.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    DIR* dir = opendir(dir_.c_str());
    while (dirent* entry = readdir(dir)) {
      // ".." is /tmp itself, which other tests change at the same time.
      if (std::string_view(entry->d_name) == "..") continue;
      const std::string path = dir_ + "/" + entry->d_name;
      struct stat info {};
      lstat(path.c_str(), &info);
      std::ostringstream line;
      line << info.st_mode << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec;
      if (S_ISREG(info.st_mode)) line << ' ' << std::ifstream(path).rdbuf();
      entries[entry->d_name] = line.str();
    }
    closedir(dir);
    return entries;
  }

  TempDir temp_{"tavo_printer"};
  const std::string& dir_ = temp_.path();
  int reader_ = -1;  // read end kept open for the FIFO-with-reader case
};

// Makes the thing at the path and returns the path to give the device; a
// FIFO reader it opens is left in reader_fd for the fixture to close.
using MakeTarget = std::string (*)(const std::string& path, int& reader_fd);

std::string MakeNothing(const std::string& path, int&) { return path; }

std::string MakeFile(const std::string& path, int&) {
  std::ofstream(path) << "an earlier report\r\n";
  const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  utimensat(AT_FDCWD, path.c_str(), long_ago, 0);
  return path;
}

std::string MakeDirectory(const std::string& path, int&) {
  mkdir(path.c_str(), 0755);
  return path;
}

std::string MakeFifo(const std::string& path, int&) {
  mkfifo(path.c_str(), 0644);
  return path;
}

std::string MakeFifoWithReader(const std::string& path, int& reader_fd) {
  MakeFifo(path, reader_fd);
  reader_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  return path;
}

std::string MakePathThroughFile(const std::string& path, int& reader_fd) { return MakeFile(path, reader_fd) + "/lp0"; }

// Empty when the link cannot be made.
std::string MakeLinkLoop(const std::string& path, int&) {
  if (symlink(path.c_str(), path.c_str()) != 0) return "";
  return path;
}

struct TargetCase {
  const char* name;
  MakeTarget make;
};

const TargetCase kTargetCases[] = {
    {"missing", &MakeNothing},                  // ENOENT; must not be created
    {"file", &MakeFile},                        // not a character device: not opened
    {"directory", &MakeDirectory},              // EISDIR
    {"fifo", &MakeFifo},                        // no reader: ENXIO at once, no wait
    {"fifo_with_reader", &MakeFifoWithReader},  // not a character device: not opened
    {"through_file", &MakePathThroughFile},     // ENOTDIR
    {"loop", &MakeLinkLoop},                    // ELOOP
};

TEST_F(PrinterDeviceNotADeviceTest, GivesUnavailableAndTouchesNothing) {
  for (const TargetCase& c : kTargetCases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(In(c.name), reader_);
    ASSERT_FALSE(path.empty()) << "cannot make the " << c.name << " case";
    const auto before = Snapshot();
    PrinterDevice device(path);
    HangGuard guard([&path] { close(open(path.c_str(), O_RDONLY | O_NONBLOCK)); });
    EXPECT_EQ(device.Write('X'), Error::kDeviceUnavailable);
    EXPECT_FALSE(device.is_open());
    EXPECT_EQ(device.Write('Y'), Error::kDeviceUnavailable);  // tried again, with the same outcome
    EXPECT_FALSE(guard.Finish()) << "the opening had to be rescued";
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(PrinterDeviceNotADeviceTest, FifoReaderReceivesNothing) {
  const std::string path = MakeFifoWithReader(In("fifo"), reader_);
  PrinterDevice device(path);
  EXPECT_EQ(device.Write('X'), Error::kDeviceUnavailable);
  // A writer that came and went would leave the reader a hang-up: the FIFO
  // is not even opened.
  pollfd hung{reader_, POLLIN, 0};
  EXPECT_EQ(poll(&hung, 1, 0), 0) << "revents " << hung.revents;
}

TEST_F(PrinterDeviceNotADeviceTest, FailedOpeningIsRetriedByNextWrite) {
  const std::string path = In("lp");
  PrinterDevice device(path);
  EXPECT_EQ(device.Write('a'), Error::kDeviceUnavailable);
  ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);  // the printer appears
  EXPECT_EQ(device.Write('b'), Error::kNone);
  EXPECT_TRUE(device.is_open());
}

}  // namespace
}  // namespace tavo
