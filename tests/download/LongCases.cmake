# The engine tests that take seconds on two busy cores (cmake/Testing.cmake, long_cases).
set_tests_properties(DownloaderFault.KibibyteEverySixSecondsKeepsItsSegmentWhileSilenceBreaksOne
                     PROPERTIES COST 37)
set_tests_properties(DownloaderFault.SilenceAndTrickleUnderTheReceiveLimits PROPERTIES COST 13)
set_tests_properties(SegmentRecovery.TwoHundredToOneResumedRangeAfter206s PROPERTIES COST 9)
set_tests_properties(SegmentRecovery.PortalReplyIsTheNetworksAndNeverAContentFault
                     PROPERTIES COST 6)
set_tests_properties(Job.FailedStartIsRetriedUntilTheServerAnswers
                     SegmentRecovery.OneRangeAnsweredWithHtmlCostsOnlyThatRange
                     TlsJob.RedirectToAnUntrustedServerEndsWithTheTrustFailure
                     TlsThroughProxy.UntrustedServerBehindTheTunnelEndsAfterThreeTries
                     TlsJob.CutsResetsAndStallsInsideTlsResumeFromTheParts
                     TlsJob.PlainServerOnAnHttpsUrlIsRefusedNotAskedInTheClear
                     PROPERTIES COST 4)
