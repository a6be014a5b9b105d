// The install rules: `cmake --install` into a scratch prefix (a space in its name) puts the
// programs, the receive module, the data, the menu entry, icons, metainfo, manual pages and the
// user unit in place and nothing else; the files validate; the menu's command gives each user a
// working folder with the installed data below it and starts the viewer there, which finds its
// module. Headless (offscreen).
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The defaults describe a program that never ran, so a default Run fails every check of the form
// `finished && code == 0`. The code means something only when finished is true.
struct Run {
    bool finished = false;
    int code = -1;
    QString out;
    QString err;
    // Output first, then errors, whatever order the program wrote them in; meant for failure
    // messages.
    QString all() const { return out + err; }
};

// Starts a program and blocks until it ends or two minutes have passed, then returns what it
// printed either way. An empty `dir` leaves the child in the test's own working directory. Callers
// look at `finished` before they trust `code`.
Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), const QString &dir = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.closeWriteChannel(); // standard input at its end at once
    Run r;
    // The order matters: a program that cannot be started skips the long wait. A crash counts as
    // not finished, even though the process has ended.
    r.finished = p.waitForStarted() && p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished)
        p.kill();
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    // The reason goes in with the error output, so that all() explains a failed start or a timeout
    // even when the program itself printed nothing.
    if (!r.finished)
        r.err += p.errorString();
    return r;
}

// A file that cannot be opened reads as empty, the same as a file with nothing in it. Callers that
// must tell the two apart have to check for the file some other way.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. True only when every byte was taken and the flush succeeded too;
// the folder must exist already.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Every file and link below `root`, relative, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden entries are included so that a stray dot file shows up as well. Directories are
    // walked but not listed, so an empty one leaves no trace in the result.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, and callers compare whole lists.
    files.sort();
    return files;
}

// Reads the key=value lines of a desktop file into one map. Group headings are dropped, so a key
// that stands in two groups keeps its last value. A missing file gives an empty map, and a lookup
// in it an empty string.
QMap<QString, QString> desktopKeys(const QString &path)
{
    QMap<QString, QString> keys;
    for (const QByteArray &line : readAll(path).split('\n')) {
        // Only the first equals sign splits the line: "Exec=env A=b" gives the key "Exec" and the
        // value "env A=b". Lines without one, or with nothing before it, are passed over.
        const int eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith('#'))
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}

// The arguments of an Exec value as a menu takes it apart: string escapes first, then quoting
// and the escapes inside quotes, "%%" for a percent sign.
QStringList execArguments(const QString &value)
{
    QString v;
    // The first pass undoes the string escapes over the whole value before any quote is looked at.
    // A backslash inside quotes is therefore written four times in the file: this pass leaves two,
    // the next one leaves one.
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            v += n == QLatin1Char('s') ? QChar(' ') : n;
        } else {
            v += value[i];
        }
    }
    QStringList args;
    QString arg;
    // `any` remembers that a quote was seen for the current argument, so that "" counts as an
    // empty argument instead of vanishing.
    bool quoted = false, any = false;
    for (int i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < v.size()) {
            // The character after the backslash is taken as it is, so an escaped quote mark does
            // not end the quoting.
            arg += v[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            // Spaces in a row end an argument only once; the later ones find nothing collected and
            // add nothing.
            if (any || !arg.isEmpty())
                args << arg;
            arg.clear();
            any = false;
        } else if (c == QLatin1Char('%') && i + 1 < v.size() && v[i + 1] == QLatin1Char('%')) {
            // Both signs are used up and one is kept, inside quotes or out. A single percent sign,
            // as in "%f", falls through to the last branch and stays in the argument as text.
            arg += v[++i];
        } else {
            arg += c;
        }
    }
    // The last argument has no space after it to end it.
    if (any || !arg.isEmpty())
        args << arg;
    return args;
}

// One section of a manual page's roff text (empty name: all of it), font changes and zero-width
// marks taken out.
QString manSection(const QString &roff, const QString &name)
{
    QString text = roff;
    // With the marks gone, an option set in bold can be found as plain text: "\fB--port\fR"
    // becomes "--port".
    text.remove(QRegularExpression(QStringLiteral(R"(\\f[BIRP])"))).remove(QStringLiteral("\\&"));
    if (name.isEmpty())
        return text;
    // The heading has to fill its line, so WATCH does not match ".SH WATCH LIST". The newline in
    // front means that a heading on the very first line of the text is not found.
    const int start = text.indexOf(QStringLiteral("\n.SH ") + name + QLatin1Char('\n'));
    if (start < 0)
        return QString();
    // The search starts one character on, or it would find this section's own heading again. The
    // last section has no heading after it and runs to the end of the text, which is what a length
    // of -1 asks for.
    const int end = text.indexOf(QStringLiteral("\n.SH "), start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

// How many whole records of `size` bytes a file holds: 792 bytes at 264 each make 3. A rest too
// short for a record is dropped, and a missing file counts as 0.
int records(const QString &file, int size)
{
    return int(QFileInfo(file).size() / size);
}

// The line the tests look for in the viewer's output, built from the record counts of the three
// data files. It shows which data folder the viewer really read.
QString probeLine(int stations, int frequencies, int entries)
{
    return QStringLiteral("orvane-probe stations=%1 frequencies=%2 entries=%3")
        .arg(stations)
        .arg(frequencies)
        .arg(entries);
}

const QStringList kDataFiles{"schframeset.dat", "schfrqset.dat", "orvaneset.dat"};
// The build's own copies: the reference for the installed bytes, and the source from which the
// upgrade test puts the full schedule back.
const QString kDataOut = QStringLiteral(ORVANE_BINARY_DIR "/data");

} // namespace

// All tests share the one install that initTestCase makes. A test that alters it puts it back
// before it checks its results, because a failed QVERIFY or QCOMPARE returns at once and would
// leave the altered install to the tests after it.
class TestPackageInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    // Set once in initTestCase; every path made by at() depends on it. The space in its name makes
    // a path that is written without quotes into the menu entry or the unit fall apart into two
    // words.
    QString m_prefix;

    // Takes a path relative to the prefix, so the install directories compiled in must be relative
    // ones too.
    QString at(const QString &relative) const { return m_prefix + QLatin1Char('/') + relative; }
    QString installedData() const { return at(QStringLiteral(ORVANE_INSTALL_DATADIR "/orvane/data")); }
    QString desktopFile() const
    {
        return at(QStringLiteral(ORVANE_INSTALL_DATADIR "/applications/" ORVANE_APP_ID ".desktop"));
    }
    QString modulePath() const { return at(QStringLiteral(ORVANE_MODULE_DIR "/OrvaneReceive.so")); }

    // Counted from the installed files at each call, so the expectation follows the data and no
    // totals need to be kept up to date here.
    QString installedProbe() const
    {
        return probeLine(records(installedData() + QStringLiteral("/schframeset.dat"), 4608),
                         records(installedData() + QStringLiteral("/schfrqset.dat"), 94),
                         records(installedData() + QStringLiteral("/orvaneset.dat"), 264));
    }

    // A user: their own HOME, XDG_DATA_HOME as given (unset when empty).
    QProcessEnvironment user(const QString &home, const QString &xdgDataHome) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        // Removed first, since the environment is copied from the session the test runs in: a
        // value set there would otherwise reach the child when the test wants the variable unset.
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        if (!xdgDataHome.isEmpty())
            env.insert(QStringLiteral("XDG_DATA_HOME"), xdgDataHome);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Runs started with this variable are the ones whose output is searched for the
        // "orvane-probe" line.
        env.insert(QStringLiteral("ORVANE_STARTUP_PROBE"), QStringLiteral("1"));
        return env;
    }

    // The viewer started as the menu starts it, from its entry's Exec line, in the folder `cwd`.
    Run startFromMenu(const QProcessEnvironment &env, const QString &cwd) const
    {
        // Taken from the installed entry on every start, so an error in the entry's quoting makes
        // the start itself fail.
        const QStringList exec = execArguments(desktopKeys(desktopFile()).value(QStringLiteral("Exec")));
        // first() must not be called on an empty list. The default Run returned here then fails
        // the caller's check of `finished` and `code`.
        if (exec.isEmpty())
            return Run();
        return run(exec.first(), exec.mid(1), env, cwd);
    }

private slots:
    // Qt Test calls this before the other tests and runs none of them if it fails, so they can
    // take a complete install for granted.
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        m_prefix = m_scratch.filePath(QStringLiteral("the prefix"));
        // `cmake --install` copies what has been built and builds nothing itself, so the binary
        // directory has to be complete by now.
        const Run install =
            run(QStringLiteral(ORVANE_CMAKE),
                {QStringLiteral("--install"), QStringLiteral(ORVANE_BINARY_DIR), QStringLiteral("--prefix"), m_prefix});
        QVERIFY2(install.finished && install.code == 0, qPrintable(install.all()));
    }

    // Programs in bin, the module in its private folder, data, menu entry, icons, metainfo,
    // manual pages, Debian's documentation and the user unit: no developer tool, no test.
    void installsTheProgramsAndNothingElse()
    {
        const QString id = QStringLiteral(ORVANE_APP_ID);
        const QString bin = QStringLiteral(ORVANE_INSTALL_BINDIR "/");
        const QString share = QStringLiteral(ORVANE_INSTALL_DATADIR "/");
        // The full list is compared, so a file too many fails just as a missing one does. "Orvane"
        // and "orvane" are two programs, which takes a file system that tells upper from lower
        // case.
        QStringList expected{bin + QStringLiteral("Orvane"),
                             bin + QStringLiteral("orvane"),
                             bin + QStringLiteral("orvane-fax"),
                             bin + QStringLiteral("orvane-plan"),
                             bin + QStringLiteral("orvane-geo"),
                             bin + QStringLiteral("orvane-data"),
                             QStringLiteral(ORVANE_MODULE_DIR "/OrvaneReceive.so"),
                             share + QStringLiteral("applications/") + id + QStringLiteral(".desktop"),
                             share + QStringLiteral("metainfo/") + id + QStringLiteral(".metainfo.xml"),
                             share + QStringLiteral("icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg"),
                             share + QStringLiteral("doc/orvane/changelog.gz"),
                             share + QStringLiteral("doc/orvane/copyright"),
                             QStringLiteral("lib/systemd/user/orvane-fax-watch.service")};
        for (const QString &name : kDataFiles)
            expected << share + QStringLiteral("orvane/data/") + name;
        // arg() fills both places of the pattern: the size 64 gives "icons/hicolor/64x64/apps/".
        for (const QString &size : QStringLiteral(ORVANE_ICON_SIZES).split(QLatin1Char(',')))
            expected << share + QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size) + id + QStringLiteral(".png");
        for (const char *page : {"Orvane", "orvane", "orvane-fax", "orvane-plan", "orvane-geo", "orvane-data"})
            expected << QStringLiteral(ORVANE_INSTALL_MANDIR "/man1/") + QLatin1String(page) + QStringLiteral(".1.gz");
        // filesBelow() returns its list sorted, so this one has to be in the same order to compare
        // equal.
        expected.sort();
        QCOMPARE(filesBelow(m_prefix), expected);

        // The list proves only that the names are there; a program copied without its execute
        // permission would still pass it.
        for (const char *program : {"Orvane", "orvane", "orvane-fax", "orvane-plan", "orvane-geo", "orvane-data"})
            QVERIFY2(QFileInfo(at(bin + QLatin1String(program))).isExecutable(), program);
        // The comparison above has already shown that the installed files exist, so an empty read
        // here cannot stand for a file that was not installed.
        for (const QString &name : kDataFiles)
            QCOMPARE(readAll(installedData() + QLatin1Char('/') + name), readAll(kDataOut + QLatin1Char('/') + name));
    }

    // The menu entry and the unit run the programs of this install, wherever its prefix is.
    void filesNameTheInstalledPrograms()
    {
        // Exactly one argument is expected: the path with its space must come through in one
        // piece, and a leftover field code such as "%f" would show up as a second one.
        const QStringList exec = execArguments(desktopKeys(desktopFile()).value(QStringLiteral("Exec")));
        QCOMPARE(exec, QStringList{at(QStringLiteral(ORVANE_INSTALL_BINDIR "/orvane"))});

        const QString unit =
            QString::fromUtf8(readAll(at(QStringLiteral("lib/systemd/user/orvane-fax-watch.service"))));
        // The newlines at both ends pin the whole line, so an extra option or a different path is
        // noticed. The quotes are needed because systemd splits a command line at spaces.
        const QString execStart =
            QStringLiteral("\nExecStart=\"%1\" --watch\n").arg(at(QStringLiteral(ORVANE_INSTALL_BINDIR "/orvane")));
        QVERIFY2(unit.contains(execStart), qPrintable(unit));
        // Every @NAME@ filled in (systemd's own @groups of system calls stay).
        QVERIFY2(!unit.contains(QRegularExpression(QStringLiteral("@[A-Z_]+@"))), qPrintable(unit));
    }

    // Runs the two validators whose paths were compiled in, and skips the whole test when either
    // path is empty.
    void entryAndMetainfoValidate()
    {
        if (QStringLiteral(DESKTOP_FILE_VALIDATE).isEmpty() || QStringLiteral(APPSTREAMCLI).isEmpty())
            QSKIP("desktop-file-validate or appstreamcli is missing (tools/deps.sh installs them)");
        const Run desktop = run(QStringLiteral(DESKTOP_FILE_VALIDATE), {desktopFile()});
        // Any output fails, since the validator can print a warning or a hint and still exit with
        // 0.
        QVERIFY2(desktop.finished && desktop.code == 0 && desktop.all().trimmed().isEmpty(), qPrintable(desktop.all()));

        const QString metainfo = at(QStringLiteral(ORVANE_INSTALL_DATADIR "/metainfo/" ORVANE_APP_ID ".metainfo.xml"));
        // Without the network the result does not depend on reaching the addresses in the file.
        // Without colour no escape sequence stands before the "E: " or "W: " that is looked for at
        // the start of a line.
        const Run appstream = run(QStringLiteral(APPSTREAMCLI), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                                 QStringLiteral("--no-color"), metainfo});
        QVERIFY2(appstream.finished && appstream.code == 0, qPrintable(appstream.all()));
        // Warnings and errors fail; infos (the reserved top-level domain of the id) do not.
        QVERIFY2(!appstream.out.contains(
                     QRegularExpression(QStringLiteral("^[EW]: "), QRegularExpression::MultilineOption)),
                 qPrintable(appstream.out));

        // One id ties the entry, the icon and the metainfo together.
        const QString xml = QString::fromUtf8(readAll(metainfo));
        QVERIFY(xml.contains(QStringLiteral("<id>" ORVANE_APP_ID "</id>")));
        QVERIFY(xml.contains(QStringLiteral("<launchable type=\"desktop-id\">" ORVANE_APP_ID ".desktop</launchable>")));
        // The value is a bare name without folder or suffix; the desktop looks it up in the icon
        // theme and picks the size it needs, so it must match the installed icons' file names.
        QCOMPARE(desktopKeys(desktopFile()).value(QStringLiteral("Icon")), QStringLiteral(ORVANE_APP_ID));
    }

    // Each size drawn at its size, and the scalable picture is the same drawing.
    void iconsAreTheDrawnIcon()
    {
        const QString hicolor = at(QStringLiteral(ORVANE_INSTALL_DATADIR "/icons/hicolor/"));
        for (const QString &size : QStringLiteral(ORVANE_ICON_SIZES).split(QLatin1Char(','))) {
            // A file that is missing or cannot be decoded gives a null image of size 0 x 0, which
            // the size check below catches.
            const QImage png(hicolor + QStringLiteral("%1x%1/apps/" ORVANE_APP_ID ".png").arg(size));
            QCOMPARE(png.size(), QSize(size.toInt(), size.toInt()));
            QVERIFY(png.hasAlphaChannel() && qAlpha(png.pixel(0, 0)) < 64); // rounded corner: clear
        }
        QSvgRenderer svg(hicolor + QStringLiteral("scalable/apps/" ORVANE_APP_ID ".svg"));
        QVERIFY(svg.isValid());
        // Both pictures are brought to the same format, so that the pixels compared below mean the
        // same thing channel by channel.
        const QImage png =
            QImage(hicolor + QStringLiteral("64x64/apps/" ORVANE_APP_ID ".png")).convertToFormat(QImage::Format_ARGB32);
        QImage drawn(64, 64, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the renderer paints only where the drawing has
        // something to paint.
        drawn.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is read.
            QPainter p(&drawn);
            svg.render(&p);
        }
        qint64 difference = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb a = png.pixel(x, y), b = drawn.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b))
                              + qAbs(qAlpha(a) - qAlpha(b));
            }
        // 64 x 64 pixels with four channels make 16384 values. A mean below 3 keeps the sum under
        // 49152, about one percent of the full range: room for the edges two renderers smooth
        // differently, but not for another drawing.
        const double perChannel = difference / (64.0 * 64.0 * 4.0);
        QVERIFY2(perChannel < 3.0, qPrintable(QStringLiteral("mean difference %1 per channel").arg(perChannel)));
    }

    // Each page renders without a warning and documents every option its program's --help names.
    void manPages_data()
    {
        // Each row names a page, the section that must hold the options, and the commands whose
        // help is compared with it. A command is a list with the program first and its arguments
        // after it. An empty section means the whole page.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QList<QStringList>>("helps");
        QTest::newRow("orvane-fax") << "orvane-fax"
                                    << "" << QList<QStringList>{{"orvane-fax", "--help"}};
        // The subcommand's options have to stand in its own section; a mention elsewhere on the
        // page is not enough.
        QTest::newRow("orvane-fax watch") << "orvane-fax"
                                          << "WATCH" << QList<QStringList>{{"orvane-fax", "watch", "--help"}};
        QTest::newRow("orvane-plan") << "orvane-plan"
                                     << "OPTIONS" << QList<QStringList>{{"orvane-plan", "--help"}};
        QTest::newRow("orvane-geo") << "orvane-geo"
                                    << "COMMANDS" << QList<QStringList>{{"orvane-geo", "--help"}};
        QTest::newRow("orvane-data") << "orvane-data"
                                     << "COMMANDS" << QList<QStringList>{{"orvane-data", "--help"}};
        // No help is compared for this page: the row checks that it unpacks, renders without
        // complaint and has the named section.
        QTest::newRow("orvane") << "orvane"
                                << "DESCRIPTION" << QList<QStringList>{};
    }

    void manPages()
    {
        QFETCH(QString, page);
        QFETCH(QString, section);
        QFETCH(QList<QStringList>, helps);
        const QString gz = at(QStringLiteral(ORVANE_INSTALL_MANDIR "/man1/") + page + QStringLiteral(".1.gz"));
        // With -c the text goes to standard output and the installed file stays as it is.
        const Run unzip = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz});
        QVERIFY2(unzip.finished && unzip.code == 0, qPrintable(unzip.err));
        const QString roff = unzip.out;
        QVERIFY(roff.contains(QStringLiteral(".TH \"") + page + QLatin1Char('"')));

        QTemporaryDir dir;
        QVERIFY(writeAll(dir.filePath(QStringLiteral("page.1")), roff.toUtf8()));
        // -ww turns on every warning and -z suppresses the typeset output, so what groff still
        // prints is a complaint. It is checked apart from the exit code because a warning does not
        // change that.
        const Run groff =
            run(QStringLiteral("groff"), {QStringLiteral("-ww"), QStringLiteral("-z"), QStringLiteral("-man"),
                                          dir.filePath(QStringLiteral("page.1"))});
        QVERIFY2(groff.finished && groff.code == 0 && groff.err.trimmed().isEmpty(), qPrintable(groff.all()));

        const QString text = manSection(roff, section);
        // manSection() returns an empty string for a section it cannot find; stopping here names
        // the section instead of blaming the first option.
        QVERIFY2(!text.isEmpty(), qPrintable(section));
        for (const QStringList &help : helps) {
            // The list {"orvane-fax", "watch", "--help"} runs the installed orvane-fax with the
            // arguments "watch" and "--help".
            const Run usage = run(at(QStringLiteral(ORVANE_INSTALL_BINDIR "/") + help.first()), help.mid(1));
            // An empty help text would offer no options to look for and let the page pass
            // unchecked.
            QVERIFY2(usage.finished && usage.code == 0 && !usage.out.isEmpty(),
                     qPrintable(help.join(' ') + ": " + usage.all()));
            // The lookbehind refuses two hyphens that follow a word character or another hyphen,
            // so a ruled line or "a--b" is not taken for an option. From "--port=N" it takes
            // "--port".
            QRegularExpressionMatchIterator it =
                QRegularExpression(QStringLiteral(R"((?<![\w-])--[a-z][a-z-]*)")).globalMatch(usage.out);
            while (it.hasNext()) {
                const QString option = it.next().captured();
                QVERIFY2(text.contains(option),
                         qPrintable(page + QStringLiteral(" ") + section + QStringLiteral(" lacks ") + option));
            }
        }
    }

    // The viewer's own name leads to the launcher's page.
    void viewerNameLeadsToItsPage()
    {
        const Run unzip = run(QStringLiteral("gzip"),
                              {QStringLiteral("-dc"), at(QStringLiteral(ORVANE_INSTALL_MANDIR "/man1/Orvane.1.gz"))});
        // The whole page is a single .so request, which makes man read the named page in its
        // place.
        QCOMPARE(unzip.out, QStringLiteral(".so man1/orvane.1\n"));
    }

    // The menu's command makes the user's working folder with data/ reaching the installed data,
    // keeps a folder or link the user put there, and replaces its own links of another install.
    void launcherPreparesTheWorkingFolder_data()
    {
        QTest::addColumn<QString>("xdg");    // XDG_DATA_HOME below the scratch home: "" unset
        QTest::addColumn<QString>("before"); // what is at <folder>/data before the start
        QTest::addColumn<bool>("ownData");   // the user's own data is read, not the installed
        QTest::newRow("first start") << "xdg"
                                     << "" << false;
        QTest::newRow("XDG_DATA_HOME unset") << ""
                                             << "" << false;
        // The XDG rules have relative paths ignored, so the folder below HOME is expected here, as
        // if the variable were unset.
        QTest::newRow("XDG_DATA_HOME relative") << "relative"
                                                << "" << false;
        QTest::newRow("link of a removed install") << "xdg"
                                                   << "dangling" << false;
        QTest::newRow("a link pointing nowhere") << "xdg"
                                                 << "nowhere" << false;
        QTest::newRow("link of an install elsewhere") << "xdg"
                                                      << "other install" << false;
        QTest::newRow("the user's own folder") << "xdg"
                                               << "folder" << true;
        // With the folder named DATA the viewer must read it as it stands, with no "data" link put
        // beside it.
        QTest::newRow("the user's own folder, upper case") << "xdg"
                                                           << "FOLDER" << true;
        QTest::newRow("the user's own link") << "xdg"
                                             << "own link" << true;
    }

    void launcherPreparesTheWorkingFolder()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, before);
        QFETCH(bool, ownData);
        QTemporaryDir scratch;
        const QString home = scratch.filePath(QStringLiteral("home dir"));
        QVERIFY(QDir().mkpath(home));
        // Where the launcher is expected to work: the given folder in the "xdg" rows, and the
        // standard place below HOME when the variable is unset or relative.
        const QString base = xdg == QLatin1String("xdg") ? scratch.filePath(QStringLiteral("xdg data"))
                                                         : home + QStringLiteral("/.local/share");
        const QString folder = base + QStringLiteral("/orvane");
        // Made for every row, because the rows below put their link or folder into it before the
        // viewer starts.
        QVERIFY(QDir().mkpath(folder));

        // The user's own data: the installed files with the schedule cut to three entries.
        const QString own = before == QLatin1String("own link") ? scratch.filePath(QStringLiteral("my data"))
                            : before == QLatin1String("FOLDER") ? folder + QStringLiteral("/DATA")
                                                                : folder + QStringLiteral("/data");
        if (ownData) {
            QVERIFY(QDir().mkpath(own));
            for (const QString &name : kDataFiles) {
                QByteArray bytes = readAll(installedData() + QLatin1Char('/') + name);
                // Three records of 264 bytes make 792. The shorter schedule changes the entry
                // count in the probe line, which is how the user's data is told from the installed
                // data.
                if (name == QLatin1String("orvaneset.dat"))
                    bytes.truncate(3 * 264);
                QVERIFY(writeAll(own + QLatin1Char('/') + name, bytes));
            }
            if (before == QLatin1String("own link"))
                QVERIFY(QFile::link(own, folder + QStringLiteral("/data")));
        } else if (before == QLatin1String("dangling")) {
            // The target is never created, but its path ends like that of an install; the next
            // branch uses a target without that ending.
            QVERIFY(QFile::link(scratch.filePath(QStringLiteral("gone/share/orvane/data")),
                                folder + QStringLiteral("/data")));
        } else if (before == QLatin1String("nowhere")) {
            QVERIFY(QFile::link(scratch.filePath(QStringLiteral("removed folder")), folder + QStringLiteral("/data")));
        } else if (before == QLatin1String("other install")) {
            // This target does exist, though without any data files in it, so the link is not a
            // broken one and must still be replaced.
            const QString other = scratch.filePath(QStringLiteral("old/share/orvane/data"));
            QVERIFY(QDir().mkpath(other));
            QVERIFY(QFile::link(other, folder + QStringLiteral("/data")));
        }

        const QStringList installedBefore = filesBelow(m_prefix);
        // The viewer is started in the scratch folder, not in its working folder, so that a
        // settings file written to the wrong place can be noticed below.
        const Run viewer = startFromMenu(user(home, xdg == QLatin1String("xdg")        ? base
                                                    : xdg == QLatin1String("relative") ? QStringLiteral("rel/share")
                                                                                       : QString()),
                                         scratch.path());
        QVERIFY2(viewer.finished && viewer.code == 0, qPrintable(viewer.all()));
        const QString expected = ownData ? probeLine(records(own + QStringLiteral("/schframeset.dat"), 4608),
                                                     records(own + QStringLiteral("/schfrqset.dat"), 94), 3)
                                         : installedProbe();
        // A whole line is compared: other output around it does no harm, and "entries=3" cannot
        // match "entries=30".
        QVERIFY2(viewer.out.split(QLatin1Char('\n')).contains(expected), qPrintable(viewer.all()));

        const QFileInfo data(folder + QStringLiteral("/data"));
        if (!ownData) {
            QVERIFY(data.isSymLink());
            // Canonical paths are compared because the temporary folder may itself be reached
            // through a link, and then the same place has two spellings.
            QCOMPARE(QFileInfo(data.symLinkTarget()).canonicalFilePath(),
                     QFileInfo(installedData()).canonicalFilePath());
        } else if (before == QLatin1String("own link")) {
            QCOMPARE(data.symLinkTarget(), own);
        } else {
            QVERIFY(QFileInfo(own).isDir() && !QFileInfo(own).isSymLink());
            // QDir matches names without regard to case by default, so this counts "data" and
            // "DATA" together. One entry means that nothing was added beside the user's folder;
            // the System filter makes a broken link count as well.
            QCOMPARE(QDir(folder).entryList({QStringLiteral("data")}, QDir::AllEntries | QDir::System).size(), 1);
        }
        QVERIFY(QFileInfo(folder + QStringLiteral("/ORVANE.INI")).isFile());         // written on close, beside data/
        QVERIFY(!QFileInfo::exists(scratch.filePath(QStringLiteral("ORVANE.INI")))); // not where it was started
        QCOMPARE(filesBelow(m_prefix), installedBefore);                             // nothing written to the install

        // The capture service runs on the same folder's watch list and data; with standard input
        // as its sound input, closed, it starts and stops at once (its page on a free port).
        const Run watch = run(at(QStringLiteral(ORVANE_INSTALL_BINDIR "/orvane")),
                              {QStringLiteral("--watch"), QStringLiteral("--device"), QStringLiteral("-"),
                               QStringLiteral("--port"), QStringLiteral("0")},
                              user(home, xdg == QLatin1String("xdg") ? base : QString()));
        // run() closes standard input, so the sound input is at its end from the start. The
        // service is expected to report that with exit code 1 instead of waiting on.
        QVERIFY2(watch.finished && watch.code == 1, qPrintable(watch.all()));
        QVERIFY2(watch.out.contains(QStringLiteral(" watch items from ") + folder + QStringLiteral("/ORVANE.INI,")),
                 qPrintable(watch.out));
        // The user's upper-case folder has to be named as it is spelled on disk; in the other rows
        // the path goes through "data", be it a folder or a link.
        QVERIFY2(watch.out.contains(QStringLiteral(", data ")
                                    + (before == QLatin1String("FOLDER") ? own : folder + QStringLiteral("/data"))
                                    + QLatin1Char('\n')),
                 qPrintable(watch.out));
    }

    // An upgrade replaces the installed files: the settings stay, its data is read at the next start.
    void upgradeKeepsSettingsAndBringsData()
    {
        QTemporaryDir scratch;
        const QString xdg = scratch.filePath(QStringLiteral("xdg"));
        const QString ini = xdg + QStringLiteral("/orvane/ORVANE.INI");
        QVERIFY(QDir().mkpath(xdg + QStringLiteral("/orvane")));
        QVERIFY(writeAll(ini, "[WATCH]\nmargin=7\n"));
        const QProcessEnvironment env = user(scratch.path(), xdg);
        Run viewer = startFromMenu(env, scratch.path());
        QVERIFY2(viewer.finished && viewer.code == 0, qPrintable(viewer.all()));
        // Read after the first start, because the viewer writes the file when it closes. The later
        // comparison is then with its own form of the settings, not with the two lines seeded
        // above.
        const QByteArray settings = readAll(ini);
        QVERIFY(settings.contains("margin=7"));

        const Run install =
            run(QStringLiteral(ORVANE_CMAKE),
                {QStringLiteral("--install"), QStringLiteral(ORVANE_BINARY_DIR), QStringLiteral("--prefix"), m_prefix});
        QVERIFY2(install.finished && install.code == 0, qPrintable(install.all()));
        // The new version's schedule: five entries.
        const QString schedule = installedData() + QStringLiteral("/orvaneset.dat");
        // Five records of 264 bytes, 1320 in all, give a count that the full schedule and the
        // three-entry one of the launcher test do not share.
        QVERIFY(writeAll(schedule, readAll(kDataOut + QStringLiteral("/orvaneset.dat")).left(5 * 264)));
        viewer = startFromMenu(env, scratch.path());
        // The full schedule goes back before any result is checked, so a failure below does not
        // leave the short one for the next test.
        QFile::remove(schedule);
        QVERIFY(QFile::copy(kDataOut + QStringLiteral("/orvaneset.dat"), schedule));
        QVERIFY2(viewer.finished && viewer.code == 0, qPrintable(viewer.all()));
        // The space before and the newline after keep the 5 from matching inside a longer number.
        QVERIFY2(viewer.out.contains(QStringLiteral(" entries=5\n")), qPrintable(viewer.out));
        QCOMPARE(readAll(ini), settings);
    }

    // Installed, the viewer loads the receive module from the private library folder; without
    // the file the menu names where it should be.
    void installedViewerFindsItsModule()
    {
        QTemporaryDir scratch;
        const QString xdg = scratch.filePath(QStringLiteral("xdg"));
        QVERIFY(QDir().mkpath(xdg + QStringLiteral("/orvane")));
        // An item switched on loads the module at start; its station has no broadcasts.
        QVERIFY(writeAll(xdg + QStringLiteral("/orvane/ORVANE.INI"),
                         "[WATCHLIST]\n1\\kind=contents\n1\\station=NO SUCH STATION\n1\\enabled=1\nsize=1\n"));
        const QProcessEnvironment env = user(scratch.path(), xdg);
        const Run loaded = startFromMenu(env, scratch.path());
        QVERIFY2(loaded.finished && loaded.code == 0, qPrintable(loaded.all()));
        QVERIFY2(!loaded.err.contains(QLatin1String("receiving is not available")), qPrintable(loaded.err));

        const QString away = scratch.filePath(QStringLiteral("OrvaneReceive.so"));
        QVERIFY(QFile::rename(modulePath(), away));
        const Run missing = startFromMenu(env, scratch.path());
        // Moved back before the checks, so that the module is in place again even if one of them
        // fails.
        QVERIFY(QFile::rename(away, modulePath()));
        // A missing module must not stop the viewer: it still starts, ends normally and only
        // reports what it lacks.
        QVERIFY2(missing.finished && missing.code == 0, qPrintable(missing.all()));
        QVERIFY2(missing.err.contains(QStringLiteral("receiving is not available: ") + modulePath()
                                      + QStringLiteral(" is missing")),
                 qPrintable(missing.err));
    }
};

// No GUI application is needed in this process: it paints only into a QImage, and the viewers run
// as programs of their own with the offscreen platform.
QTEST_GUILESS_MAIN(TestPackageInstall)
#include "TestPackageInstall.moc"
