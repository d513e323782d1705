#pragma once

// Version the client reports in the order text, the mailer header and the about box.
inline constexpr int kClientMajorVersion = 6;
inline constexpr int kClientMinorVersion = 0;
