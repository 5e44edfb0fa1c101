// A real CUPS scheduler for one test: cupsd from Debian's cups package, run
// in the foreground as a child of the test, with its configuration, spool,
// state and logs in a temporary directory of its own and a unix socket
// there. Its queues print to /dev/null, and it keeps every job's document in
// the spool, where the test reads it. The scheduler is stopped and the
// directory removed when the object goes, also after a failed assertion.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavo::cups_test {

// A loopback TCP port that nothing listens on now.
int FreeLoopbackPort();

// One job as the scheduler lists it.
struct Job {
  int id = 0;
  std::string queue;
  std::string title;
  std::string format;
  int state = 0;  // IPP job-state: 9 is completed
};

inline constexpr int kJobCanceled = 7;
inline constexpr int kJobCompleted = 9;

class Cupsd {
 public:
  Cupsd();
  ~Cupsd();
  Cupsd(const Cupsd&) = delete;
  Cupsd& operator=(const Cupsd&) = delete;

  // Before Start(): the scheduler listens on a free loopback port as well;
  // the port, 0 when none could be had.
  int ListenOnLoopback();
  // Starts the scheduler and waits until it answers; false with error().
  bool Start();
  // Stops it (SIGTERM, then SIGKILL) and waits for its end.
  void Stop();
  // Freezes and thaws it: a scheduler that takes connections but never answers.
  void Freeze();
  void Thaw();
  const std::string& error() const { return error_; }

  // The socket that CUPS_SERVER names, and the directory of it all.
  const std::string& socket() const { return socket_; }
  const std::string& directory() const { return directory_; }

  // Runs a CUPS command (lpadmin, cupsreject, ...) against this scheduler;
  // true when it succeeded. Its output is kept in error() on failure.
  bool Command(const std::vector<std::string>& arguments);
  // A queue that prints to /dev/null, enabled and accepting jobs.
  bool AddQueue(const std::string& name);
  // What lpstat lists as not completed (pending, held, processing or
  // stopped): empty when every job is done with; nullopt, with error(), when
  // lpstat failed.
  std::optional<std::string> NotCompletedJobs();
  bool SetDefault(const std::string& name);

  // Every job the scheduler knows, completed ones included, by id.
  std::vector<Job> Jobs();
  // The document of a job as it was spooled.
  std::string Document(int job_id) const;
  // How many documents the spool holds.
  int SpooledDocuments() const;

  // The environment a program needs to find this scheduler and nothing of
  // the user's own CUPS settings, for SpawnOptions::environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> Environment() const;
  // The same for libcups in this test process.
  void UseInThisProcess() const;

 private:
  bool WriteConfiguration();
  // Runs a CUPS command by its full path; true when it ended with 0. What it
  // wrote, or why it did not end, goes to output.
  bool Run(const std::vector<std::string>& arguments, std::string& output);
  bool Answers();

  std::string directory_;
  std::string socket_;
  std::string error_;
  pid_t pid_ = -1;
};

}  // namespace tavo::cups_test
