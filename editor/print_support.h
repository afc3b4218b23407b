#pragma once

#include <memory>

class QPrinter;

namespace qm::editor {

class CZedView;

// Printing a source view: the whole text in the view's colours, one header-less page after the
// other. The printer keeps its page set-up between prints.
class EditorPrinting
{
public:
    EditorPrinting();
    ~EditorPrinting();

    /// Prints the view's text to `printer`; false when nothing could be printed.
    static bool printView(CZedView &view, QPrinter &printer);

    /// 57607: the print dialog, then the print. 57608: the print without the dialog.
    bool OnFilePrint(CZedView &view, bool askFirst);
    /// 57609: the preview window.
    void OnFilePrintPreview(CZedView &view);
    /// 57606: the page set-up.
    void OnFilePrintSetup();

    /// Made at the first use: a printer loads the platform's print system.
    QPrinter &printer();

private:
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace qm::editor
