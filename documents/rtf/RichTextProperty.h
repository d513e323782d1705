#pragma once

#include <QTextFormat>

// Properties our rich text keeps in QTextCharFormat beyond what Qt knows.
namespace RichTextProperty {
// The name of the merge field a run of characters shows (QString); the run's text is the
// field's current result.
constexpr int MergeFieldName = QTextFormat::UserProperty + 0x5101;
} // namespace RichTextProperty
