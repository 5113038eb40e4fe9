/*
 * Builds a window around a fixed rich text, all of it in the constructor. The text browser is the
 * only item in the layout, so it fills the window and scrolls when the text does not fit. Both
 * objects are children of the window and are deleted with it.
 */
#include "AcknowledgementsWindowController/AcknowledgementsWindowController.h"
#include <QTextBrowser>
#include <QVBoxLayout>

AcknowledgementsWindowController::AcknowledgementsWindowController(QWidget* parent)
    : QDAuxiliaryWindow(parent, false)
{
    setObjectName("AcknowledgementsWindowController");
    setWindowTitle("Acknowledgements");
    auto* column = new QVBoxLayout(this);
    auto* text = new QTextBrowser(this);
    text->setObjectName("acknowledgementsText");
    text->setOpenExternalLinks(false);
    text->setHtml(QStringLiteral(
        "<h3>Lumivane is built on these libraries</h3>"
        "<p><b>Qt 6</b>: windows, drawing, printing and networking (LGPL-3.0).</p>"
        "<p><b>OpenImageIO</b>: reading and writing picture files (Apache-2.0), with <b>LibRaw</b> for camera "
        "raw files (LGPL-2.1 or CDDL-1.0).</p>"
        "<p><b>Exiv2</b>: picture metadata (GPL-2.0 or later).</p>"
        "<p><b>libcurl</b>: preset exchange (curl licence).</p>"
        "<p><b>QtKeychain</b>: keeping service logins in the desktop keyring (BSD-3-Clause).</p>"
        "<p><b>libgphoto2</b> and <b>SANE</b>: cameras and scanners (LGPL-2.1; GPL-2.0 with the SANE exception).</p>"));
    column->addWidget(text);
    // Only the starting size; unlike a fixed size, it leaves the user free to resize the window.
    resize(520, 360);
}
