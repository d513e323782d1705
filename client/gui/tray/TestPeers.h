#pragma once

// Points the program at an end-to-end test's peers where no setting can: the Google endpoints and
// token service, the Microsoft token service, the test CA for the Google, token and SMTP
// connections, and a GroupWise post office of the simulator. Only active when the environment
// variable QUORVANE_TEST_PEERS names a JSON file:
//   {"caFile": pem, "google": {"feedBase", "smtpHost", "smtpPort", "tokenBase"},
//    "microsoft": {"tokenBase"}, "groupwise": simulator fixture file}
// Anything missing keeps the program's own behaviour.
namespace TestPeers {

inline constexpr const char *kEnvironmentName = "QUORVANE_TEST_PEERS";

void ApplyFromEnvironment();

} // namespace TestPeers
