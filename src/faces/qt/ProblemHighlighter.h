#pragma once
// Colours the problem lines of the messages window as the document receives them: FATAL ERROR and
// ERROR lines red, WARNING lines amber, NOTE lines blue, each in bold.

#include <QSyntaxHighlighter>

class QTextDocument;

namespace pondrel::qt {

class ProblemHighlighter final : public QSyntaxHighlighter {
public:
    explicit ProblemHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

protected:
    void highlightBlock(const QString& text) override;
};

}  // namespace pondrel::qt
