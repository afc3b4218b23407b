/*
 * Prints source views through one QsciPrinter that the print, preview and set-up dialogs share, so
 * a page layout chosen in one carries over to the others. Printing and previewing both end in
 * printView.
 */
#include "print_support.h"

#include "editor/zed_view.h"
#include "platform/gui/modal_dialog.h"

#include <Qsci/qsciprinter.h>

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>

namespace qm::editor {

EditorPrinting::EditorPrinting() = default;

// The header only forward-declares QPrinter, so destroying the unique_ptr needs the full type
// known here.
EditorPrinting::~EditorPrinting() = default;

QPrinter &EditorPrinting::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QsciPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

bool EditorPrinting::printView(CZedView &view, QPrinter &printer)
{
    if (auto *sci = dynamic_cast<QsciPrinter *>(&printer)) {
        sci->setWrapMode(QsciScintilla::WrapWord);
        return sci->printRange(&view);
    }
    // printRange belongs to QsciPrinter, so a plain QPrinter is replaced by one that takes over
    // its layout, output format and file name.
    QsciPrinter copy(QPrinter::HighResolution);
    copy.setPageLayout(printer.pageLayout());
    copy.setOutputFormat(printer.outputFormat());
    copy.setOutputFileName(printer.outputFileName());
    copy.setWrapMode(QsciScintilla::WrapWord);
    return copy.printRange(&view);
}

bool EditorPrinting::OnFilePrint(CZedView &view, bool askFirst)
{
    if (askFirst) {
        QPrintDialog dialog(&printer(), view.window());
        if (platform::execModal(dialog, "PrintDlg") != QDialog::Accepted)
            return false;
    }
    return printView(view, printer());
}

void EditorPrinting::OnFilePrintPreview(CZedView &view)
{
    QPrintPreviewDialog preview(&printer(), view.window());
    // The dialog can ask for pages repeatedly; each request renders the view again.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&view](QPrinter *printer) { printView(view, *printer); });
    platform::execModal(preview, "PrintPreviewDlg");
}

void EditorPrinting::OnFilePrintSetup()
{
    QPageSetupDialog dialog(&printer());
    platform::execModal(dialog, "PageSetupDlg");
}

} // namespace qm::editor
