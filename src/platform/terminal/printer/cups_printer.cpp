#include "platform/terminal/printer/cups_printer.h"

#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "pc/cp437.h"
#include "pc/monotonic_clock.h"

namespace tavo {
namespace {

// How often libcups asks, while it waits for the scheduler, whether to go on:
// also how long an ending may wait for a stalled scheduler, and how far the
// close at an ending may overrun its time.
constexpr double kCupsWaitCheckSeconds = kCupsWaitCheckMs / 1000.0;

// The printer-state value of a stopped destination (IPP printer-state enum).
constexpr const char* kPrinterStateStopped = "5";
// Of the close at an ending, what handing a whole job over may take: the
// rest is left for cancelling it (a connection and one request) should the
// scheduler not take it.
constexpr int kEndingHandOverMs = kEndingCloseMs * 2 / 3;

struct StatusRow {
  ipp_status_t status;
  Error error;
};

// What the scheduler answered, first match wins.
constexpr auto kStatusErrors = std::to_array<StatusRow>({
    {IPP_STATUS_ERROR_NOT_FOUND, Error::kDeviceUnavailable},                    // no such destination
    {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, Error::kDeviceTimeout},               // cupsreject
    {IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED, Error::kDeviceTimeout},           // taken out of service
    {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, Error::kDeviceTimeout},              // scheduler not reached
    {IPP_STATUS_ERROR_BUSY, Error::kDeviceTimeout},                             // scheduler too busy to answer
    {IPP_STATUS_ERROR_FORBIDDEN, Error::kPermissionDenied},                     // policy refuses this user
    {IPP_STATUS_ERROR_NOT_AUTHORIZED, Error::kPermissionDenied},                // the user may not print here
    {IPP_STATUS_ERROR_NOT_AUTHENTICATED, Error::kPermissionDenied},             // a password was wanted
    {IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED, Error::kPermissionDenied},  // and none was given
});

// Connection errors that mean the scheduler cannot be reached.
constexpr auto kUnreachableErrnos = std::to_array<int>({
    ENOENT,        // no socket at the server's path
    ECONNREFUSED,  // nobody listens there
    ECONNRESET,    // the scheduler went away
    EPIPE,         // the scheduler went away while we wrote
    ETIMEDOUT,     // no answer
    EHOSTUNREACH,  // no route to a remote server
    ENETUNREACH,   // no network to it
    EHOSTDOWN,     // the server is down
});

// Never a password prompt: it would read the terminal the program owns.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// While alive, a broken connection to the scheduler gives EPIPE instead of
// a SIGPIPE that would end the program; one raised meanwhile is taken back.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&before_, SIGPIPE) == 0) {
      const timespec now{0, 0};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t before_{};
};

const char* OptionOf(const CupsLibrary& cups, const cups_dest_t& dest, const char* name) {
  return cups.cupsGetOption(name, dest.num_options, dest.options);
}

}  // namespace

Error CupsErrorFor(const CupsFailure& failure) {
  // Without libcups there is no CUPS printer at all, as with a name it does not know.
  if (failure.stage == CupsStage::Library) return Error::kDeviceUnavailable;
  if (failure.stage == CupsStage::Connect || failure.stage == CupsStage::Deadline ||
      failure.stage == CupsStage::Stopped) {
    return Error::kDeviceTimeout;
  }
  for (const StatusRow& row : kStatusErrors) {
    if (row.status == failure.ipp_status) return row.error;
  }
  if (std::ranges::find(kUnreachableErrnos, failure.errno_value) != kUnreachableErrnos.end()) {
    return Error::kDeviceTimeout;
  }
  // A destination that cannot be found for any other reason is not there;
  // libcups may have asked the network for it since the scheduler said no.
  if (failure.stage == CupsStage::Lookup) return Error::kDeviceUnavailable;
  return Error::kDeviceIoError;
}

std::string PrintedUtf8(uint8_t code) {
  std::string out;
  if (code < 32) {
    out.push_back(static_cast<char>(code));
  } else {
    cp437::AppendUtf8(out, cp437::ToUnicode(code));
  }
  return out;
}

bool DestinationTakesJobs(const char* printer_state, const char* accepting_jobs) {
  // A destination that does not say (a temporary one) is taken at its word
  // when the job is created.
  if (printer_state != nullptr && std::strcmp(printer_state, kPrinterStateStopped) == 0) return false;
  return accepting_jobs == nullptr || std::strcmp(accepting_jobs, "false") != 0;
}

CupsPrinter::CupsPrinter(std::string destination, std::string instance, int deadline_ms, EndingCheck ending)
    : LptDevice(ending),
      cups_(LoadCups()),
      destination_(std::move(destination)),
      instance_(std::move(instance)),
      deadline_ms_(deadline_ms) {
  if (cups_ == nullptr) return;
  cups_->cupsSetPasswordCB2(&NoPassword, nullptr);
  // The program's own printer (the one an ending may end) has a helper for the forced end.
  if (ending != nullptr) helper_ = std::make_unique<EndingHelper>(*cups_, unsettled_);
}

CupsPrinter::~CupsPrinter() { Close(); }

Error CupsPrinter::Open() {
  if (dest_ != nullptr) return Error::kNone;
  StartDeadline();
  return Lookup();
}

Error CupsPrinter::Write(uint8_t byte) {
  const JobPlan plan = jobs_.Plan(EventFor(byte), MonotonicMs());
  if (plan.end_open) EndJob();
  if (plan.begin) {
    if (const Error error = BeginJob(); error != Error::kNone) return error;
  }
  if (const Error error = Send(byte); error != Error::kNone) return error;
  jobs_.Sent(MonotonicMs());
  if (plan.end_after) EndJob();
  return Error::kNone;
}

void CupsPrinter::CloseAtEnding(bool whole) {
  closing_at_ending_ = true;
  const int64_t end_ms = MonotonicMs() + kEndingCloseMs;
  if (jobs_.open() && whole) {
    deadline_ms_ = std::min(deadline_ms_, kEndingHandOverMs);
    StartDeadline();
    EndJob();
  }
  // A job cut short loses its document with the connection.
  jobs_.Ended();
  Disconnect();
  if (cups_ == nullptr) return;
  const PipeSignalHeld held;
  SettleJob(*cups_, unsettled_, end_ms);
}

LptDevice::ForcedClose CupsPrinter::ForcedCloseFds() const {
  if (!helper_ || !helper_->running()) return {};
  return {helper_->request_fd(), helper_->done_fd()};
}

void CupsPrinter::Close() {
  if (jobs_.Plan(JobEvent::Close, MonotonicMs()).end_open) EndJob();
  Disconnect();
  // A job that an earlier failure could not cancel, the scheduler silent
  // then: it may answer now, and gets as long as an ending gives it.
  if (cups_ == nullptr || !unsettled_.pending() || Ending()) return;
  const PipeSignalHeld held;
  SettleJob(*cups_, unsettled_, MonotonicMs() + kEndingCloseMs);
}

int CupsPrinter::AttendInMs() const {
  const auto deadline_ms = jobs_.DeadlineMs();
  if (!deadline_ms) return -1;
  return static_cast<int>(std::clamp<int64_t>(*deadline_ms - MonotonicMs(), 0, kJobIdleMs));
}

void CupsPrinter::Attend() {
  if (jobs_.Plan(JobEvent::Time, MonotonicMs()).end_open) EndJob();
}

Error CupsPrinter::Connect() {
  if (http_ != nullptr) return Error::kNone;
  if (cups_ == nullptr) return CupsErrorFor({CupsStage::Library});
  http_ = cups_->httpConnect2(cups_->cupsServer(), cups_->ippPort(), nullptr, AF_UNSPEC, cups_->cupsEncryption(), 1,
                              deadline_ms_, nullptr);
  // Refused at once (nobody listens, no socket) and not given up at the deadline.
  not_running_ = http_ == nullptr && !DeadlinePassed();
  if (http_ == nullptr) return CupsErrorFor({CupsStage::Connect, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, errno});
  cups_->httpSetTimeout(http_, kCupsWaitCheckSeconds, &CupsPrinter::KeepWaiting, this);
  return Error::kNone;
}

// The destination with its state as the scheduler gives it now.
Error CupsPrinter::Lookup() {
  if (const Error error = Connect(); error != Error::kNone) return error;
  const PipeSignalHeld held;
  if (!SchedulerAnswers()) return Fail(CupsStage::Lookup);
  dest_ = cups_->cupsGetNamedDest(http_, destination_.empty() ? nullptr : destination_.c_str(),
                                  instance_.empty() ? nullptr : instance_.c_str());
  if (dest_ == nullptr) return Fail(CupsStage::Lookup);
  return Error::kNone;
}

// Whether the scheduler answers a small request on our connection, under our
// deadline. cupsGetNamedDest looks for a name the scheduler does not know on
// a connection of its own, which would wait minutes for a scheduler that
// takes connections and never answers.
bool CupsPrinter::SchedulerAnswers() {
  ipp_t* response = cups_->cupsDoRequest(http_, cups_->ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  // Any answer will do, "no default destination" included.
  const bool answered =
      response != nullptr || (!DeadlinePassed() && cups_->cupsLastError() < IPP_STATUS_ERROR_INTERNAL);
  cups_->ippDelete(response);
  return answered;
}

// Checks the destination and creates the job at once, so that a failure
// shows on the byte that began it.
Error CupsPrinter::BeginJob() {
  StartDeadline();
  if (dest_ == nullptr) {
    if (const Error error = Lookup(); error != Error::kNone) return error;
  }
  if (!TakesJobs()) return Fail(CupsStage::Stopped);
  if (const Error error = CreateJob(); error != Error::kNone) return error;
  jobs_.Begun();
  return Error::kNone;
}

std::string CupsPrinter::Server() const {
  if (cups_ == nullptr) return "";
  std::string server = cups_->cupsServer();
  // A socket's path has no port; a host is shown with the one asked.
  if (!server.starts_with('/')) server += ":" + std::to_string(cups_->ippPort());
  return server;
}

std::string CupsPrinter::StateMessage() {
  const char* uri = DestinationAttribute("printer-uri-supported");
  if (uri == nullptr || http_ == nullptr) return "";
  StartDeadline();
  const PipeSignalHeld held;
  ipp_t* request = cups_->ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups_->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  cups_->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                      "printer-state-message");
  ipp_t* response = cups_->cupsDoRequest(http_, request, "/");
  const char* text =
      cups_->ippGetString(cups_->ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT), 0, nullptr);
  std::string message = text != nullptr ? text : "";
  cups_->ippDelete(response);
  return message;
}

std::string CupsPrinter::DestinationName() const {
  if (dest_ == nullptr) return "";
  std::string name = dest_->name;
  if (dest_->instance != nullptr) name += std::string("/") + dest_->instance;
  return name;
}

const char* CupsPrinter::DestinationAttribute(const char* name) const {
  return dest_ != nullptr ? OptionOf(*cups_, *dest_, name) : nullptr;
}

bool CupsPrinter::TakesJobs() const {
  return dest_ != nullptr &&
         DestinationTakesJobs(DestinationAttribute("printer-state"), DestinationAttribute("printer-is-accepting-jobs"));
}

std::vector<std::string> CupsPrinter::DestinationNames() {
  std::vector<std::string> names;
  StartDeadline();
  const bool connected = http_ != nullptr;
  if (Connect() != Error::kNone) return names;
  const PipeSignalHeld held;
  cups_dest_t* dests = nullptr;
  const int count = cups_->cupsGetDests2(http_, &dests);
  for (int i = 0; i < count; ++i) {
    names.emplace_back(dests[i].name);
    if (dests[i].instance != nullptr) names.back() += std::string("/") + dests[i].instance;
  }
  cups_->cupsFreeDests(count, dests);
  if (!connected) {
    cups_->httpClose(http_);
    http_ = nullptr;
  }
  return names;
}

Error CupsPrinter::CreateJob() {
  const PipeSignalHeld held;
  info_ = cups_->cupsCopyDestInfo(http_, dest_);
  if (info_ == nullptr) return Fail(CupsStage::Job);
  // From here until the job is handed over or cancelled an ending settles it,
  // even when the answer to Create-Job is lost.
  unsettled_.Asked(std::time(nullptr));
  // The user's own options for the destination (lpoptions) go with the job, as lp sends them.
  int job_id = 0;
  if (cups_->cupsCreateDestJob(http_, dest_, info_, &job_id, kCupsJobName, dest_->num_options, dest_->options) >
      IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED) {
    // A refusal the scheduler answered made no job.
    if (SchedulerAnswered()) unsettled_.Settled();
    return Fail(CupsStage::Job);
  }
  job_id_ = job_id;
  unsettled_.id = job_id;
  if (cups_->cupsStartDestDocument(http_, dest_, info_, job_id_, kCupsJobName, CUPS_FORMAT_TEXT, 0, nullptr, 1) !=
      HTTP_STATUS_CONTINUE) {
    return Fail(CupsStage::Job);
  }
  return Error::kNone;
}

Error CupsPrinter::Send(uint8_t byte) {
  StartDeadline();
  const std::string text = PrintedUtf8(byte);
  const PipeSignalHeld held;
  if (cups_->cupsWriteRequestData(http_, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
    return Fail(CupsStage::Job);
  }
  return Error::kNone;
}

// Hands the job over. Whatever CUPS says of it from here on is CUPS's to
// report; a job the scheduler did not take is cancelled.
void CupsPrinter::EndJob() {
  StartDeadline();
  {
    const PipeSignalHeld held;
    const ipp_status_t status = cups_->cupsFinishDestDocument(http_, dest_, info_);
    // A wait given up reports no error of its own, only the connection's.
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE && SchedulerAnswered()) unsettled_.Settled();
  }
  jobs_.Ended();
  Disconnect();
  SettleWhileAnswered();
}

// Whether the last request was answered by the scheduler, refusal or not,
// rather than lost with the connection or given up.
bool CupsPrinter::SchedulerAnswered() const {
  const ipp_status_t status = cups_->cupsLastError();
  return cups_->httpError(http_) == 0 && status != IPP_STATUS_ERROR_INTERNAL &&
         status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

// Cancels a job left unsettled, on a connection of its own, unless the
// scheduler stopped answering (the deadline passed) or an ending came,
// which settles it within its own time.
void CupsPrinter::SettleWhileAnswered() {
  if (!unsettled_.pending() || DeadlinePassed() || Ending()) return;
  const PipeSignalHeld held;
  SettleJob(*cups_, unsettled_, deadline_at_ms_);
}

// Gives up the job being written, or the one created without its document
// (which would wait for ever), and the connection: the next byte starts afresh.
Error CupsPrinter::Fail(CupsStage stage) {
  const CupsFailure failure{DeadlinePassed() ? CupsStage::Deadline : stage, cups_->cupsLastError(),
                            http_ != nullptr ? cups_->httpError(http_) : errno};
  jobs_.Ended();
  Disconnect();
  SettleWhileAnswered();
  return CupsErrorFor(failure);
}

void CupsPrinter::Disconnect() {
  if (info_ != nullptr) cups_->cupsFreeDestInfo(info_);
  if (dest_ != nullptr) cups_->cupsFreeDests(1, dest_);
  if (http_ != nullptr) cups_->httpClose(http_);
  info_ = nullptr;
  dest_ = nullptr;
  http_ = nullptr;
}

void CupsPrinter::StartDeadline() { deadline_at_ms_ = MonotonicMs() + deadline_ms_; }

bool CupsPrinter::DeadlinePassed() const { return MonotonicMs() >= deadline_at_ms_; }

// libcups asks this while it waits for the scheduler: go on until the
// deadline, or until an ending, which waits only for its own close.
int CupsPrinter::KeepWaiting(http_t*, void* self) {
  const auto* printer = static_cast<const CupsPrinter*>(self);
  if (printer->Ending() && !printer->closing_at_ending_) return 0;
  return printer->DeadlinePassed() ? 0 : 1;
}

}  // namespace tavo
