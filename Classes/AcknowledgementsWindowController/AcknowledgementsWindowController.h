#pragma once
// The Acknowledgements window: the libraries the editor is built on. Not modal; at most one.
#include "QuillmereViewController/QDAuxiliaryWindow.h"


class AcknowledgementsWindowController : public QDAuxiliaryWindow {
    Q_OBJECT
public:
    explicit AcknowledgementsWindowController(QWidget* parent = nullptr);


private:
};
