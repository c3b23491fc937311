#pragma once
// The page view of the help window: a text browser that reads the guide's pages, style sheet
// and pictures out of the compiled help collection (qthelp:// addresses).

#include <QTextBrowser>

class QHelpEngineCore;

class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);

    // The collection pages are read from; null while none is open.
    void SetHelpEngine(QHelpEngineCore *engine);

    QVariant loadResource(int type, const QUrl &name) override;

private:
    QHelpEngineCore *engine_ = nullptr;
};
