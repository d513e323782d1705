#pragma once

// What became of a fax job that was to go out (a compose form's send, a captured print, a scan
// file): one type from the send through the capture to the scan engine, which acts on it.
enum class TFaxSendOutcome {
    Sent = 0,
    // A compose form took its pages for editing: neither sent nor failed.
    OpenedForEditing = 1,
    // The end of the program cut the job off: it waits for the next start, neither sent nor failed.
    CutOff = 2,
    Failed = -1,
    // The end of its mail went to the server, which did not answer: it may have arrived, and is
    // not sent again without the user.
    InDoubt = -105,
};
