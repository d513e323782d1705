#pragma once

class QPixmap;
class QWidget;

// The background of the borderless windows (about box, wait window, main actions, splash): their
// picture stretched over the whole window, or the caption bar colour when the picture is missing,
// so a lost image file still leaves a readable window.
namespace FormBackground {

// Paints the background of `form`; call it first in the form's paint handler.
void Paint(QWidget *form, const QPixmap &picture);

} // namespace FormBackground
