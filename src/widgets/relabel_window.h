#pragma once

class QWidget;
class TLanguageTable;

// Puts the current language texts on one window's controls, as the relabelling table lists
// them for that form class. Controls the window does not have are passed over. The window is
// marked with its form class (property "formClass"); windows set it in their constructor too.
void RelabelWindow(QWidget* window, const char* formClass);
void RelabelWindow(QWidget* window, const char* formClass, const TLanguageTable& texts);

// The English texts built into the program: the captions windows are designed with, put on
// each window when it is created, before any language file is loaded.
const TLanguageTable& DesignTexts();
