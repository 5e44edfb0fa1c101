#include "platform/terminal/printer/cups_ending.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/monotonic_clock.h"
#include "platform/terminal/printer/cups_printer.h"

namespace tavo {
namespace {

constexpr double kWaitCheckSeconds = kCupsWaitCheckMs / 1000.0;
// The signals a fault of the thread itself raises.
constexpr auto kFaultSignals = std::to_array<int>({SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT});
// A scheduler on another machine may count time-at-creation by a clock a
// little behind ours.
constexpr int64_t kClockSlackS = 2;
// Where the scheduler takes requests about jobs by id, and about every
// destination's jobs.
constexpr const char* kJobUriFormat = "ipp://localhost/jobs/%d";
constexpr const char* kAllJobsUri = "ipp://localhost/";
// What the search of our own job asks of each job.
constexpr auto kJobAttributes = std::to_array<const char*>({
    "job-id",                     // what Cancel-Job names
    "job-name",                   // ours are named kCupsJobName
    "job-originating-user-name",  // and are this user's
    "time-at-creation",           // made since Create-Job was sent
    "number-of-documents",        // with no document: the one left half-made
});

// Whether the scheduler is done with the request: it answered, or it said
// the job is gone or already past cancelling.
bool Cancelled(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND ||
         status == IPP_STATUS_ERROR_NOT_POSSIBLE;
}

int KeepWaitingUntil(http_t*, void* deadline_at_ms) {
  return MonotonicMs() < *static_cast<const int64_t*>(deadline_at_ms) ? 1 : 0;
}

// A connection of its own, whose waits end at the deadline; nullptr when
// the scheduler cannot be reached in time.
http_t* ConnectUntil(const CupsLibrary& cups, int64_t& deadline_at_ms) {
  const int64_t left_ms = deadline_at_ms - MonotonicMs();
  if (left_ms <= 0) return nullptr;
  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                                   static_cast<int>(left_ms), nullptr);
  if (http != nullptr) cups.httpSetTimeout(http, kWaitCheckSeconds, &KeepWaitingUntil, &deadline_at_ms);
  return http;
}

ipp_t* NewRequest(const CupsLibrary& cups, ipp_op_t operation) {
  ipp_t* request = cups.ippNewRequest(operation);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.cupsUser());
  return request;
}

bool CancelJob(const CupsLibrary& cups, http_t* http, int id) {
  ipp_t* request = NewRequest(cups, IPP_OP_CANCEL_JOB);
  char uri[64];
  std::snprintf(uri, sizeof uri, kJobUriFormat, id);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  // No response is no answer: a wait given up may leave the status at OK.
  ipp_t* response = cups.cupsDoRequest(http, request, "/jobs/");
  const bool cancelled = response != nullptr && Cancelled(cups.cupsLastError());
  cups.ippDelete(response);
  return cancelled;
}

// Adds one attribute of a job's group to the job being read.
void Read(const CupsLibrary& cups, ipp_attribute_t* attribute, ListedJob& job) {
  const char* name = cups.ippGetName(attribute);
  if (std::strcmp(name, "job-id") == 0) job.id = cups.ippGetInteger(attribute, 0);
  if (std::strcmp(name, "job-name") == 0) job.name = cups.ippGetString(attribute, 0, nullptr);
  if (std::strcmp(name, "job-originating-user-name") == 0) job.user = cups.ippGetString(attribute, 0, nullptr);
  if (std::strcmp(name, "time-at-creation") == 0) job.created_at_s = cups.ippGetInteger(attribute, 0);
  if (std::strcmp(name, "number-of-documents") == 0) job.documents = cups.ippGetInteger(attribute, 0);
}

// This user's jobs that are not completed, as the scheduler lists them; the
// texts point into the response, which the caller deletes.
std::vector<ListedJob> ListJobs(const CupsLibrary& cups, http_t* http, ipp_t*& response) {
  ipp_t* request = NewRequest(cups, IPP_OP_GET_JOBS);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, kAllJobsUri);
  cups.ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(kJobAttributes.size()), nullptr, kJobAttributes.data());
  response = cups.cupsDoRequest(http, request, "/");
  std::vector<ListedJob> jobs;
  bool in_job = false;
  for (ipp_attribute_t* at = cups.ippFirstAttribute(response); at != nullptr; at = cups.ippNextAttribute(response)) {
    // A job's attributes come as one group; a separator without a name ends it.
    const bool job_attribute = cups.ippGetGroupTag(at) == IPP_TAG_JOB && cups.ippGetName(at) != nullptr;
    if (job_attribute && !in_job) jobs.emplace_back();
    in_job = job_attribute;
    if (job_attribute) Read(cups, at, jobs.back());
  }
  return jobs;
}

// Our own job's id, 0 when the scheduler has none; nullopt when it did not
// answer.
std::optional<int> FindOwnJob(const CupsLibrary& cups, http_t* http, int64_t asked_at_s) {
  ipp_t* response = nullptr;
  const std::vector<ListedJob> jobs = ListJobs(cups, http, response);
  const std::optional<int> id =
      response != nullptr ? std::optional<int>(OwnJobAmong(jobs, cups.cupsUser(), asked_at_s)) : std::nullopt;
  cups.ippDelete(response);
  return id;
}

}  // namespace

void UnsettledJob::Asked(std::time_t now_s) {
  id = 0;
  int64_t none = 0;
  asked_at_s.compare_exchange_strong(none, static_cast<int64_t>(now_s));
}

void UnsettledJob::Settled() {
  asked_at_s = 0;
  id = 0;
}

int OwnJobAmong(std::span<const ListedJob> jobs, const char* user, int64_t asked_at_s) {
  int newest = 0;
  for (const ListedJob& job : jobs) {
    const bool ours = job.name != nullptr && std::strcmp(job.name, kCupsJobName) == 0 && job.user != nullptr &&
                      user != nullptr && std::strcmp(job.user, user) == 0;
    const bool since = job.created_at_s >= asked_at_s - kClockSlackS;
    if (ours && since && job.documents <= 0 && job.id > newest) newest = job.id;
  }
  return newest;
}

bool SettleJob(const CupsLibrary& cups, UnsettledJob& job, int64_t deadline_at_ms) {
  const int64_t asked_at_s = job.asked_at_s.load();
  if (asked_at_s == 0) return true;
  http_t* http = ConnectUntil(cups, deadline_at_ms);
  if (http == nullptr) return false;
  std::optional<int> id = job.id.load();
  if (*id == 0) id = FindOwnJob(cups, http, asked_at_s);
  // A search that answered and found nothing: the scheduler never made it.
  const bool settled = id && (*id == 0 || CancelJob(cups, http, *id));
  cups.httpClose(http);
  if (settled) job.Settled();
  return settled;
}

EndingHelper::EndingHelper(const CupsLibrary& cups, UnsettledJob& job, int settle_ms)
    : cups_(cups), job_(job), settle_ms_(settle_ms) {
  if (::pipe2(request_, O_CLOEXEC) != 0 || ::pipe2(done_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Every signal stays with the main thread, whose calls they interrupt.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::thread(&EndingHelper::Run, this);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

EndingHelper::~EndingHelper() {
  if (request_[1] >= 0) ::close(request_[1]);  // the thread reads an end of file and goes
  if (thread_.joinable()) thread_.join();
  for (const int fd : {request_[0], done_[0], done_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

// Each request byte is one forced end: there is only ever one.
void EndingHelper::Run() {
  // A fault of this thread's own still reaches the handler that gives the
  // terminal back: held, it would end the process without it.
  sigset_t faults;
  sigemptyset(&faults);
  for (const int fault : kFaultSignals) sigaddset(&faults, fault);
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
  char byte = 0;
  while (::read(request_[0], &byte, 1) == 1) {
    SettleJob(cups_, job_, MonotonicMs() + settle_ms_);
    [[maybe_unused]] const ssize_t written = ::write(done_[1], &byte, 1);
  }
}

}  // namespace tavo
