#pragma once

#include <span>

// Which property of a control a language text replaces.
enum class TLabelPart {
    Caption,   // caption or text; the window's own caption when the control is empty
    Hint,      // tool tip and status-bar hint
    Item,      // entry `index` of a list, combo box or radio group
    Column,    // header of grid column `index`
    Filter,    // file dialog filter ("Text|*.ext" form)
    Node,      // caption of top-level tree node `index`
    CodedItem, // list entry `index`: "%NN - text" with NN = code
};

struct TRelabelEntry {
    const char* window;  // form class, e.g. "Tfm", "TfmOptions"
    const char* control; // control name inside it; "" for the window itself
    TLabelPart part;
    int index; // item, column, node or code; 0 otherwise
    int text;  // language text number
};

// Every place the language texts go, window by window, in the order they are applied.
std::span<const TRelabelEntry> RelabelTable();
