// A CUPS destination standing for "LPT1": the bytes printed become jobs of
// plain UTF-8 text, cut into jobs as PrintJobs decides, and each failure of
// finding the destination, creating a job or writing to it comes back as
// the number of the run-time error that the program raises for it (libcups
// itself is loaded on first use, and its absence is one more failure). What
// goes wrong after a job has been handed over is CUPS's to report.
#pragma once

#include <cups/cups.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/print_jobs.h"
#include "platform/terminal/printer/cups_ending.h"
#include "platform/terminal/printer/cups_library.h"
#include "platform/terminal/printer/lpt_device.h"
#include "platform/terminal/printer/printer_device.h"

namespace tavo {

// How long the close at an ending waits for the scheduler, in all.
inline constexpr int kEndingCloseMs = 300;

// The name of every job, and of its one document.
inline constexpr const char* kCupsJobName = "TAVO";

// Where a print to CUPS went wrong.
enum class CupsStage : uint8_t {
  Library,   // libcups cannot be loaded, or lacks a function
  Connect,   // no connection to the scheduler
  Lookup,    // finding the destination
  Stopped,   // the destination is stopped or does not accept jobs
  Job,       // creating the job, starting its document or writing to it
  Deadline,  // the scheduler did not answer within the device deadline
};

// One failure as libcups reported it.
struct CupsFailure {
  CupsStage stage = CupsStage::Job;
  ipp_status_t ipp_status = IPP_STATUS_OK;  // cupsLastError() after the call
  int errno_value = 0;                      // of the connection, when it broke
};

// The run-time error for a failure; kDeviceIoError for anything unrecognised.
Error CupsErrorFor(const CupsFailure& failure);

// The UTF-8 that one code page 437 byte becomes in a job's text: control
// codes stay what they are, every other code is the character the PC shows.
std::string PrintedUtf8(uint8_t code);

// Whether a destination, by the state that CUPS gave with it, takes jobs now.
bool DestinationTakesJobs(const char* printer_state, const char* accepting_jobs);

class CupsPrinter final : public LptDevice {
 public:
  // An empty destination stands for the user's default one.
  CupsPrinter(std::string destination, std::string instance, int deadline_ms = kPrinterDeadlineMs,
              EndingCheck ending = nullptr);
  // Ends an open job, as Close() does.
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  // Finds the destination; kNone or the error.
  Error Open() override;
  // Puts one byte into the current job, beginning one first when needed.
  Error Write(uint8_t byte) override;
  // Ends the open job, if any, and cancels one that a failure left half-made.
  void Close() override;
  // Within kEndingCloseMs: hands the open job over when it is whole, and
  // otherwise, or when the scheduler does not take it, cancels it, so that
  // the scheduler does not keep it waiting for the rest; a job whose
  // Create-Job went unanswered is found among the user's and cancelled.
  void CloseAtEnding(bool whole) override;
  // The program's own printer (made with an ending check) settles its job
  // at the forced end on a thread of its own.
  ForcedClose ForcedCloseFds() const override;
  int AttendInMs() const override;
  // Ends the open job once it has been idle long enough.
  void Attend() override;

  // The id of the last job begun, 0 before the first.
  int last_job_id() const { return job_id_; }

  // For the printer check, with no job: the scheduler that libcups asks
  // ("" without libcups), a host with its port; whether the last Open()
  // found nothing there to connect to (a refused connection, no socket),
  // rather than a scheduler that does not answer; once Open() found the
  // destination, its name (with the instance), an attribute that the
  // scheduler gave with it (nullptr when not given) and its state message
  // ("" for none); whether it takes jobs now, as a job's beginning checks;
  // and every destination the scheduler has, on a connection of its own.
  std::string Server() const;
  bool SchedulerNotRunning() const { return not_running_; }
  std::string StateMessage();
  std::string DestinationName() const;
  const char* DestinationAttribute(const char* name) const;
  bool TakesJobs() const;
  std::vector<std::string> DestinationNames();

 private:
  Error Connect();
  Error Lookup();
  bool SchedulerAnswers();
  Error BeginJob();
  Error CreateJob();
  Error Send(uint8_t byte);
  void EndJob();
  bool SchedulerAnswered() const;
  void SettleWhileAnswered();
  Error Fail(CupsStage stage);
  void Disconnect();
  void StartDeadline();
  bool DeadlinePassed() const;
  static int KeepWaiting(http_t* http, void* self);

  const CupsLibrary* cups_;  // nullptr without libcups: every use fails
  std::string destination_;
  std::string instance_;
  int deadline_ms_;
  int64_t deadline_at_ms_ = 0;
  bool closing_at_ending_ = false;  // the close at an ending waits out its own short deadline
  http_t* http_ = nullptr;
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  int job_id_ = 0;
  bool not_running_ = false;  // the last connection was refused before its deadline
  PrintJobs jobs_;
  UnsettledJob unsettled_;
  std::unique_ptr<EndingHelper> helper_;  // destroyed first: its thread reads unsettled_
};

}  // namespace tavo
