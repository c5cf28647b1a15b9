#include "faces/qt/ProblemHighlighter.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <optional>
#include <string>

#include "platform/ProblemLines.h"

namespace pondrel::qt {

namespace {

// The colour of a kind of line; plain lines keep the view's own.
std::optional<QColor> colourOf(LineKind kind)
{
    switch (kind) {
    case LineKind::FatalError: return QColor(0x9c, 0x00, 0x06);
    case LineKind::Error: return QColor(0xc6, 0x17, 0x1e);
    case LineKind::Warning: return QColor(0xa8, 0x5d, 0x00);
    case LineKind::Note: return QColor(0x1c, 0x5f, 0xb0);
    case LineKind::Plain: break;
    }
    return std::nullopt;
}

}  // namespace

void ProblemHighlighter::highlightBlock(const QString& text)
{
    // Only the first characters decide; a long line is not converted whole.
    const std::string start = text.left(32).toStdString();
    const std::optional<QColor> colour = colourOf(lineKindOf(start));
    if (!colour)
        return;
    QTextCharFormat format;
    format.setForeground(*colour);
    format.setFontWeight(QFont::Bold);
    setFormat(0, static_cast<int>(text.size()), format);
}

}  // namespace pondrel::qt
