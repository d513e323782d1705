# Read by ctest after the discovered tests. The tests below print through a scheduler and so use
# the user's one real capture folder, which a lock gives to one test at a time. ctest runs them
# one at a time itself, so that no test's time runs out while it waits for another's.
set(qv_real_capture_folder_tests
    "^WriterAddinTest\\.(SendAsFaxOfTwoPages|ThirtyRecords)"
    "AccountCorrectionTest\\.APasswordCorrected"
    "^CaptureEndToEndTest\\.(AJobPrintedWhileNoClientRuns|FaxCommandsOfATextFile|JobPrintedThroughCups|LandscapeSetting|SameNamedDocuments)"
    "^ClientProgram\\.(AStartAndQuitLeaveNothing|InstallingThePrinter|RemovingThePrinter)"
    "^KilledJobTest\\."
    "^JobsSideBySideTest\\.(ABoxOfOneJob|ARefusedPrintThatAskedToGoAtOnce|SameNamedPrintsOfTheQueue)"
    "NoticesEndToEndTest\\.(AFaxInDoubtIsAWarning|APrintKeptWhileTheMailServerIsDown)"
    "^ProgramEndTest\\.(ALongPrintKilledMidSend|AScanJobKilledMilliseconds|SettingsThatCannotBeSaved)"
    "^SystemInstallTest\\."
    "^CupsCaptureTest\\.")
foreach(qv_test IN LISTS test_client_e2e_TESTS test_addins_e2e_TESTS test_packaging_install_TESTS
                         test_documents_capture_TESTS)
  foreach(qv_pattern IN LISTS qv_real_capture_folder_tests)
    if(qv_test MATCHES "${qv_pattern}")
      set_tests_properties("${qv_test}" PROPERTIES RESOURCE_LOCK qv_real_capture_folder)
      break()
    endif()
  endforeach()
endforeach()
