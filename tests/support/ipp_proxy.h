// A proxy between the program and the test's cupsd, on a unix socket of its
// own that CUPS_SERVER names: it passes every byte of every connection both
// ways, and once in the run makes one fault of a scheduler that stalls: it
// holds back a Send-Document request (the scheduler never gets it, while it
// answers every other connection), or passes a Create-Job on and loses the
// answer (the scheduler made the job; the program never hears of it).
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavo::cups_test {

class IppProxy {
 public:
  enum class Fault {
    None,
    HoldSendDocument,     // Send-Document and all after it on its connection go nowhere
    LoseCreateJobAnswer,  // the answer to Create-Job, and all after it on its connection, are dropped
  };

  // Listens at `socket` and connects each connection to `upstream`.
  IppProxy(std::string upstream, std::string socket, Fault fault);
  ~IppProxy();
  IppProxy(const IppProxy&) = delete;
  IppProxy& operator=(const IppProxy&) = delete;

  // Starts listening; false when the socket cannot be made.
  bool Start();
  const std::string& socket() const { return socket_; }
  // Whether the fault has been made.
  bool Faulted() const { return faulted_.load(); }

 private:
  // One connection of the program's and its own to the scheduler.
  struct Link {
    int client = -1;
    int server = -1;
    std::string seen;           // what the client sent, for the request's operation
    bool hold_client = false;   // the client's bytes are dropped
    bool lose_answers = false;  // the scheduler's bytes are dropped
  };
  void Run();
  void Accept();
  // Passes what one side sent to the other; false once either side closed.
  bool FromClient(Link& link);
  bool FromServer(Link& link);

  std::string upstream_;
  std::string socket_;
  Fault fault_;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  std::vector<Link> links_;
  std::atomic<bool> faulted_{false};
  std::thread thread_;
};

}  // namespace tavo::cups_test
