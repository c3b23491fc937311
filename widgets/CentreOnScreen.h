#pragma once
// The program's dialogs open centred on the screen, not over the main window that owns them.

class QWidget;

void CentreOnScreen(QWidget &window);
