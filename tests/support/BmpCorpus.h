#pragma once
// The shared BMP corpus beside the project: its folder, and the reference renderings each
// bitmap should look like (refmap.txt: a bitmap, a tab, one or more reference PNGs).

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

inline QString Corpus()
{
    return QStringLiteral(QORN_TESTDATA_DIR "/bmpsuite");
}

inline bool CorpusPresent()
{
    return QFile::exists(Corpus() + "/refmap.txt");
}

// "g/pal8.bmp" -> {"pal8.png"}; empty when the corpus is absent.
inline QMap<QString, QStringList> ReferenceMap()
{
    QMap<QString, QStringList> references;
    QFile file(Corpus() + "/refmap.txt");
    if (!file.open(QIODevice::ReadOnly))
        return references;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split('\t');
        if (fields.size() == 2)
            references[fields[0]] = fields[1].split(' ', Qt::SkipEmptyParts);
    }
    return references;
}
