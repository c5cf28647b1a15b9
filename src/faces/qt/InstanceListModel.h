#pragma once
// The level's instances as a list for the arranging window: one row per instance that matches
// the filter, its name shown. A model over the arrangement (no widget per row), so a level of a
// hundred thousand instances lists and filters at once.

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/Arrangement.h"

namespace pondrel::qt {

class InstanceListModel final : public QAbstractListModel {
public:
    explicit InstanceListModel(const Arrangement& arrangement, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Only the instances whose name holds `text` (letter case ignored); all for "".
    void setFilter(const std::string& text);
    const std::string& filter() const { return filter_; }
    // Made again from the arrangement (after instances were added, deleted or renamed).
    void refresh();

    // The instance of a row, and the row of an instance (none when the filter hides it).
    std::size_t instanceOf(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    std::optional<int> rowOf(std::size_t instance) const;

private:
    void rebuild();

    const Arrangement& arrangement_;
    std::string filter_;  // lower case
    std::vector<std::size_t> rows_;
};

}  // namespace pondrel::qt
