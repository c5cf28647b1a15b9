/*
 * Keeps a vector of the arrangement indices whose names match the filter and serves it to Qt as
 * list rows. Names are read from the arrangement on demand, so only the indices can go stale, and
 * refresh() must follow a change to the instances. rebuild() sends no signals itself: setFilter()
 * and refresh() wrap it in a model reset, while the constructor runs before a view can be
 * attached.
 */
#include "faces/qt/InstanceListModel.h"

#include <algorithm>
#include <cctype>

namespace pondrel::qt {
namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Expects the second argument in lower case already, as filter_ is: "rock" finds "Rock_01", but
// "Rock" would not.
bool holds(const std::string& name, const std::string& lowerText)
{
    // Needed for instances with an empty name: a search there returns begin(), which equals end()
    // and would read as not found.
    if (lowerText.empty())
        return true;
    const auto found = std::search(name.begin(), name.end(), lowerText.begin(), lowerText.end(),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return found != name.end();
}

}  // namespace

InstanceListModel::InstanceListModel(const Arrangement& arrangement, QObject* parent)
    : QAbstractListModel(parent), arrangement_(arrangement)
{
    rebuild();
}

int InstanceListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no nested rows, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant InstanceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const std::size_t instance = rows_[static_cast<std::size_t>(index.row())];
    // The arrangement may have shrunk since the last rebuild; a stale row then shows nothing
    // instead of reading past the end.
    if (instance >= arrangement_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(arrangement_.instance(instance).name);
    return {};
}

void InstanceListModel::setFilter(const std::string& text)
{
    beginResetModel();
    filter_ = lowered(text);
    rebuild();
    endResetModel();
}

void InstanceListModel::refresh()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

// Walking the indices upwards leaves rows_ sorted without duplicates, which the binary search in
// rowOf() depends on.
void InstanceListModel::rebuild()
{
    rows_.clear();
    for (std::size_t i = 0; i < arrangement_.size(); ++i)
        if (holds(arrangement_.instance(i).name, filter_))
            rows_.push_back(i);
}

std::optional<int> InstanceListModel::rowOf(std::size_t instance) const
{
    // With rows_ holding 2, 5 and 9, instance 5 gives row 1; instance 6 lands on 9, which differs,
    // so it has no row.
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), instance);
    if (found == rows_.end() || *found != instance)
        return std::nullopt;
    return static_cast<int>(found - rows_.begin());
}

}  // namespace pondrel::qt
