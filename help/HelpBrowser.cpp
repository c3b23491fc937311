#include "help/HelpBrowser.h"

#include <QHelpEngineCore>

HelpBrowser::HelpBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("HelpBrowser"));
    setOpenExternalLinks(true);
}

void HelpBrowser::SetHelpEngine(QHelpEngineCore *engine)
{
    engine_ = engine;
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() == QLatin1String("qthelp")) {
        // With no collection open, such a page loads as nothing.
        if (engine_ == nullptr)
            return {};
        return engine_->fileData(name);
    }
    return QTextBrowser::loadResource(type, name);
}
