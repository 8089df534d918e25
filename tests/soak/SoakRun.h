// Runs one soak schedule: a real download through the download job and the fault proxy to
// nginx, with the schedule's faults, file replacements and pauses, and judges how it ended.
#pragma once
#include <string>

#include "tests/soak/SoakSchedule.h"

struct SoakPlace {
  std::string servedFolder;  // nginx's root; the files go into servedFolder + "/download"
  int serverPort = 0;        // nginx
  std::string tempFolder;    // the job's temporary folder (TMPDIR), with its separator
};

struct SoakResult {
  enum Outcome { Identical, Refused, Damaged, Hung };
  Outcome outcome = Hung;
  std::string note;          // what was seen, for anything but a plain identical ending
  unsigned ms = 0;
  int connections = 0;
};

SoakResult RunSchedule(const SoakSchedule& schedule, const SoakPlace& place);
const char* OutcomeName(SoakResult::Outcome outcome);
