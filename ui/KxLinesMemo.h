// A read-only memo that shows a model's lines and follows its changes while shown; when
// hidden it only notes that it is behind and catches up when shown again, so the windows
// nobody looks at cost nothing.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "foundation/KxFrameMemo.h"

class TLinesMemo : public QPlainTextEdit {
public:
    TLinesMemo(const std::vector<std::string>& lines, const QColor& background, const QColor& text,
               QWidget* parent);

    void Follow(TMemoChange change);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Rebuild();

    const std::vector<std::string>& FLines;
    bool FStale = false;
};
