#include "download/FaultRules.h"

namespace {

// Gravest first: the order in which the job acts on faults met together. Limit: in a row, 0
// for none; the last column: new bytes end the run.
const FaultRule kRules[] = {
    {Fault::Untrusted,         ConditionUntrusted,         FailureUntrusted,       3,     true},
    {Fault::UntrustedDates,    ConditionCertificateDates,  FailureCertificateDates, 3,    true},
    {Fault::NoRoom,            ConditionDiskFault,         FailureDisk,            1,     false},
    {Fault::CheckFailed,       ConditionNormal,            FailurePackageMismatch, 3,     false},
    {Fault::FileChanged,       ConditionFileChanged,       FailureFileChanged,     3,     false},
    {Fault::RangesIgnored,     ConditionNoConnection,      FailureNone,            0,     false},
    {Fault::RedirectLoop,      ConditionServerAnswered,    FailureRedirectLoop,    3,     true},
    {Fault::Disk,              ConditionDiskFault,         FailureDisk,            4,     false},
    // The server's file is shorter than the length it gave.
    {Fault::RangeRefused,      ConditionLengthUnusable,    FailureNone,            0,     false},
    {Fault::ProxyAuthRequired, ConditionProxyAuthRequired, FailureNone,            0,     false},
    {Fault::ProxyUnreachable,  ConditionProxyUnreachable,  FailureNone,            0,     false},
    // A page where the file was asked: the network's, tried for as long as the job runs.
    {Fault::NotTheFile,        ConditionIntercepted,       FailureNone,            0,     false},
    {Fault::OldProtocol,       ConditionOldProtocol,       FailureNone,            0,     false},
    {Fault::NoUsableLength,    ConditionLengthUnusable,    FailureNone,            0,     false},
    {Fault::ErrorStatus,       ConditionServerAnswered,    FailureNone,            0,     false},
    {Fault::UnusableReply,     ConditionServerAnswered,    FailureNone,            0,     false},
    {Fault::NoConnection,      ConditionNoConnection,      FailureNone,            0,     false},
    {Fault::None,              ConditionNormal,            FailureNone,            0,     false},
};

int Gravity(Fault fault) {
  int count = int(sizeof kRules / sizeof kRules[0]);
  for (int i = 0; i < count; ++i) {
    if (kRules[i].Met == fault) return i;
  }
  return count - 1;
}

}  // namespace

const FaultRule& RuleFor(Fault fault) { return kRules[Gravity(fault)]; }

Fault Graver(Fault a, Fault b) {
  if (a == Fault::None) return b;
  if (b == Fault::None) return a;
  return Gravity(a) <= Gravity(b) ? a : b;
}
