#pragma once

#include "views/model/symbol_tree_model.h"

#include <QTreeWidget>

#include <functional>

namespace qm::objfiles {
class CSymFile;
}

namespace qm::views {

// The project window's Symbol View tab: the symbols of the object file last downloaded, by
// module, function and memory class. A right click on a symbol row hands it to the frame as
// the watch candidate.
class SymbolView : public QTreeWidget
{
    Q_OBJECT
public:
    /// The frame stores the candidate and shows its "Add to Watch" menu at `globalPos`.
    using CandidateHandler =
        std::function<void(const WatchCandidate &candidate, const QPoint &globalPos)>;

    explicit SymbolView(QWidget *parent = nullptr);

    void FillFromSymbols(const std::string &rootText, const objfiles::CSymFile &symbols);
    void FillFromSymbols(const std::string &rootText, const SymbolTreeModel::SymbolSource &next);
    /// Forgets the current root item (the project window's trees were cleared).
    void ResetRoot();
    QTreeWidgetItem *currentRoot() const { return m_root; }
    void setCandidateHandler(CandidateHandler handler) { m_candidateHandler = std::move(handler); }
    const SymbolTreeModel &model() const { return m_model; }
    /// The item showing node `index` of the model.
    QTreeWidgetItem *itemOfNode(int index) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuild();

    SymbolTreeModel m_model;
    QTreeWidgetItem *m_root = nullptr;
    std::vector<QTreeWidgetItem *> m_items;
    CandidateHandler m_candidateHandler;
};

} // namespace qm::views
