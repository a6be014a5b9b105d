// The layers as the folder tree draws them, checked on the sources and the build: nothing in
// common/, plan/ or receive/ includes a header of the viewer; nothing in plan/, receive/ or
// orvane-fax (the tool and its service) includes a widget header, itself or through one of our
// headers, nor links a widget library. The viewer, the installer's programs and orvane-geo's
// "show" may. A planted include is found, so the check is known to look.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <QtTest>

#include <optional>

namespace {

struct Include {
    int line = 0;
    QString name; // as written between the quotes or brackets
    bool quoted = false;
};

// The includes of the tree's sources, resolved as the build resolves them: a quoted header by its
// base name, wherever it lives in the tree (every header's base name is unique).
class LayerCheck {
public:
    LayerCheck(const QString &root, QSet<QString> widgetHeaders)
        : m_widgetHeaders(std::move(widgetHeaders))
    {
        QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(root).relativeFilePath(path);
            const QString top = rel.section(QLatin1Char('/'), 0, 0);
            if (top.startsWith(QLatin1String("build")) || top == QLatin1String("tests") || top == QLatin1String("bench")
                || top.startsWith(QLatin1Char('.')))
                continue;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                add(rel, QString::fromUtf8(f.readAll()));
        }
    }

    // A file of the tree, as if it were there (a planted include).
    void add(const QString &rel, const QString &text)
    {
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
        QList<Include> includes;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            if (const QRegularExpressionMatch m = include.match(lines[i]); m.hasMatch())
                includes.append({i + 1, m.captured(2), m.captured(1) == QLatin1String("\"")});
        m_includes.insert(rel, includes);
        if (rel.endsWith(QLatin1String(".h")))
            m_headers.insert(rel.section(QLatin1Char('/'), -1), rel);
        m_widgetVia.clear();
    }

    QStringList findings()
    {
        QStringList out;
        for (auto it = m_includes.cbegin(); it != m_includes.cend(); ++it) {
            const QString &file = it.key();
            const bool belowViewer = under(file, {"common/", "plan/", "receive/"});
            const bool noWidgets = under(file, {"plan/", "receive/", "tools/orvane-fax/"});
            for (const Include &inc : it.value()) {
                const QString where = QStringLiteral("%1:%2 includes ").arg(file).arg(inc.line);
                if (!inc.quoted) {
                    if (noWidgets && widgetHeader(inc.name))
                        out << where + QStringLiteral("<%1>, a widget header").arg(inc.name);
                    continue;
                }
                const QString target = resolve(inc.name);
                if (target.isEmpty())
                    continue;
                if (belowViewer && target.startsWith(QLatin1String("viewer/")))
                    out << where + target + QStringLiteral(", a header of the viewer");
                else if (noWidgets)
                    if (const QString chain = widgetVia(target); !chain.isEmpty())
                        out << where + target + QStringLiteral(", which brings in ") + chain;
            }
        }
        out.sort();
        return out;
    }

private:
    static bool under(const QString &file, std::initializer_list<const char *> folders)
    {
        for (const char *f : folders)
            if (file.startsWith(QLatin1String(f)))
                return true;
        return false;
    }

    bool widgetHeader(const QString &name) const
    {
        return name.startsWith(QLatin1String("QtWidgets"))
               || m_widgetHeaders.contains(name.section(QLatin1Char('/'), -1));
    }

    QString resolve(const QString &name) const { return m_headers.value(name.section(QLatin1Char('/'), -1)); }

    // "<QTextEdit> (through LogCtrl.h)" when `header` brings in a widget header, else empty.
    QString widgetVia(const QString &header)
    {
        if (const auto known = m_widgetVia.constFind(header); known != m_widgetVia.cend())
            return *known;
        m_widgetVia.insert(header, QString()); // an include cycle brings in nothing new
        QString chain;
        for (const Include &inc : m_includes.value(header)) {
            if (!inc.quoted) {
                if (widgetHeader(inc.name)) {
                    chain = QStringLiteral("<%1> (through %2)").arg(inc.name, header);
                    break;
                }
                continue;
            }
            const QString target = resolve(inc.name);
            if (!target.isEmpty() && !(chain = widgetVia(target)).isEmpty()) {
                chain.chop(1);
                chain += QStringLiteral(", %1)").arg(header);
                break;
            }
        }
        m_widgetVia.insert(header, chain);
        return chain;
    }

    QSet<QString> m_widgetHeaders;
    QHash<QString, QList<Include>> m_includes; // by the file's path in the tree
    QHash<QString, QString> m_headers;         // base name -> path in the tree
    QHash<QString, QString> m_widgetVia;
};

QSet<QString> qtWidgetHeaders()
{
    const QStringList names = QDir(QStringLiteral(ORVANE_QTWIDGETS_DIR)).entryList(QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

// The lines of the build's link list (written by orvane_write_layer_links) naming a widget
// library: "<folder> <target>: <libraries>".
QStringList widgetLinks(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        const QStringList libs = line.section(QStringLiteral(": "), 1).split(QLatin1Char(';'));
        for (const QString &lib : libs)
            if (lib == QLatin1String("Qt6::Widgets") || lib == QLatin1String("Qt::Widgets")
                || lib.contains(QLatin1String("libQt6Widgets")))
                out << line.section(QStringLiteral(": "), 0, 0) + QStringLiteral(" links ") + lib;
    }
    return out;
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(qtWidgetHeaders().contains(QStringLiteral("QWidget")), ORVANE_QTWIDGETS_DIR); }

    void sourcesKeepTheirLayers_data()
    {
        QTest::addColumn<QString>("planted"); // a file added to the tree ("" for the tree as it is)
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("finding"); // what the check must say ("" for nothing)
        QTest::addRow("the tree as it is") << ""
                                           << ""
                                           << "";
        QTest::addRow("a viewer header in receive/")
            << "receive/geo/Planted.cpp"
            << "#include \"MapViewport.h\"\n"
            << "receive/geo/Planted.cpp:1 includes viewer/map/MapViewport.h, a header of the viewer";
        QTest::addRow("a viewer header in common/")
            << "common/base/Planted.h"
            << "#pragma once\n#include \"FrameRecord.h\"\n"
            << "common/base/Planted.h:2 includes viewer/stations/FrameRecord.h, a header of the viewer";
        QTest::addRow("a widget header in plan/") << "plan/Planted.cpp"
                                                  << "#include <QLabel>\n"
                                                  << "plan/Planted.cpp:1 includes <QLabel>, a widget header";
        QTest::addRow("widgets through our own header, in the service")
            << "tools/orvane-fax/watch/Planted.cpp"
            << "#include \"LogCtrl.h\"\n"
            << "tools/orvane-fax/watch/Planted.cpp:1 includes common/ui/LogCtrl.h, which brings in <QTextEdit> "
               "(through common/ui/LogCtrl.h)";
        QTest::addRow("a widget header by its module, in the tool")
            << "tools/orvane-fax/Planted.cpp"
            << "#include <QtWidgets/QMenu>\n"
            << "tools/orvane-fax/Planted.cpp:1 includes <QtWidgets/QMenu>, a widget header";
        QTest::addRow("the viewer may") << "viewer/map/Planted.cpp"
                                        << "#include <QLabel>\n"
                                        << "";
        QTest::addRow("orvane-geo may, for show") << "tools/orvane-geo/Planted.cpp"
                                                  << "#include \"WorldMapView.h\"\n"
                                                  << "";
    }
    void sourcesKeepTheirLayers()
    {
        QFETCH(QString, planted);
        QFETCH(QString, text);
        QFETCH(QString, finding);
        LayerCheck check(QStringLiteral(ORVANE_SOURCE_DIR), qtWidgetHeaders());
        if (!planted.isEmpty())
            check.add(planted, text);
        const QStringList found = check.findings();
        QCOMPARE(found.join(QLatin1Char('\n')), finding);
    }

    void buildLinksNoWidgetLibrary()
    {
        QFile file(QStringLiteral(ORVANE_LAYER_LINKS));
        QVERIFY2(file.open(QIODevice::ReadOnly), ORVANE_LAYER_LINKS);
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Every library below the programs and orvane-fax's are in it.
        for (const char *target : {"plan plan_core:", "receive reception_core:", "receive capture_fax:",
                                   "tools/orvane-fax orvane-fax:", "tools/orvane-fax watch_service:"})
            QVERIFY2(!lines.filter(QLatin1String(target)).isEmpty(), target);
        QCOMPARE(widgetLinks(lines), QStringList());
        // A planted link is found.
        QCOMPARE(widgetLinks({QStringLiteral("receive geo_render: geo_core;Qt6::Gui;Qt6::Widgets")}),
                 QStringList{QStringLiteral("receive geo_render links Qt6::Widgets")});

        // And the program as built.
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(ORVANE_FAX_TOOL)});
        QVERIFY(readelf.waitForFinished() && readelf.exitCode() == 0);
        const QString needed = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        QVERIFY(needed.contains(QLatin1String("libQt6Core")));
        QVERIFY2(!needed.contains(QLatin1String("libQt6Widgets")), qPrintable(needed));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "TestLayers.moc"
