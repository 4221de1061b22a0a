#pragma once
// The application's main form: the main stage's window once UI start-up has made it.
// Main thread only.

class QWidget;

namespace kvx {

// nullptr before the main window exists and after it is destroyed.
QWidget* GetApplicationMainForm();
void SetApplicationMainForm(QWidget* AForm);

}  // namespace kvx
