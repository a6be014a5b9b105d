/*
 * Shows one reception at a time, live or from a recording, and steers the engine that does the
 * work on a thread of its own. Requests go to the engine as queued calls, apart from cancel and
 * clearCancel, which are called directly; its signals come back queued and update m_progress, from
 * which the state line is worded. A live run goes through liveSetup, beginRun and startEngine in
 * that order, a recording through decodeRecording, and both end in endRun when the engine reports
 * that it has finished. The widgets and m_progress are touched on the interface thread only.
 */
#include "ReceiveWindow.h"

#include "FaxImage.h"
#include "FrequencyText.h"
#include "IqChannel.h"
#include "NowNext.h"
#include "PictureView.h"
#include "Reception.h"
#include "SlantFix.h"
#include "SoundInputs.h"
#include "TuningStrip.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <malloc.h>

namespace orvane {
namespace {

// The same values knownRpm and knownIoc accept. The boxes are set through findData, which gives -1
// for a value not listed and would leave the box with no choice, so a new speed has to be added in
// both places.
const int kRpms[] = {60, 90, 100, 120, 180, 240};
const int kIocs[] = {288, 576};

// The text can be selected with the mouse, so that a station or frequency can be copied.
QLabel *valueLabel()
{
    auto *label = new QLabel;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The engine is made without a parent because Qt does not move an object with a parent to another
// thread; the destructor deletes it instead. Signals are connected with this window, or a widget
// in it, as the receiver, so their handlers run on the interface thread.
ReceiveWindow::ReceiveWindow(std::function<SelectedBroadcast()> selectedEntry, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_selectedEntry(std::move(selectedEntry))
    , m_thread(new QThread(this))
    , m_engine(new ReceiveEngine)
{
    // Closing the main window still ends the program when this window is the only other one open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildLayout();

    m_engine->moveToThread(m_thread);
    m_thread->setObjectName(QStringLiteral("receive"));
    m_thread->start();
    connect(m_engine, &ReceiveEngine::started, this, &ReceiveWindow::onStarted);
    connect(m_engine, &ReceiveEngine::failed, this, [this](const QString &message) { m_note->setText(message); });
    connect(m_engine, &ReceiveEngine::stateChanged, this, [this](ReceiveState s) {
        // The search for line starts belongs to the receiving state alone. Left set, its count
        // would show again at the next picture before the first line.
        if (s != ReceiveState::Receiving)
            m_progress.searchOf = 0;
        // While the input is lost the state line keeps saying so. A state the engine reports
        // meanwhile is put aside and shown by the inputBack handler.
        if (m_progress.state != ReceiveState::DeviceLost)
            setState(s);
        else
            m_beforeLoss = s;
    });
    connect(m_engine, &ReceiveEngine::startTone, this, &ReceiveWindow::onStartTone);
    connect(m_engine, &ReceiveEngine::pictureStarted, this, &ReceiveWindow::onPictureStarted);
    connect(m_engine, &ReceiveEngine::linesReceived, this, &ReceiveWindow::onLines);
    connect(m_engine, &ReceiveEngine::rowsBlanked, m_picture, &PictureView::replaceLines);
    connect(m_engine, &ReceiveEngine::phasingLocked, this, [this](double offsetHz, double slantPpm) {
        m_offsetHz = offsetHz;
        m_slantPpm = slantPpm;
        // Rounded first: "-0 Hz" says nothing a plain 0 does not.
        const double hz = std::round(offsetHz), ppm = std::round(slantPpm * 10) / 10;
        m_note->setText(QStringLiteral("Phasing locked: offset %1 Hz, slant %2 ppm")
                            .arg(hz == 0 ? 0.0 : hz, 0, 'f', 0)
                            .arg(ppm == 0 ? 0.0 : ppm, 0, 'f', 1));
    });
    connect(m_engine, &ReceiveEngine::pictureDone, this, &ReceiveWindow::onPictureDone);
    connect(m_engine, &ReceiveEngine::pictureSaved, this, [this](const QString &path) {
        // A picture that reached the disk clears the error an earlier attempt left behind.
        m_saveError.clear();
        m_savedPath = path;
        m_pictureSaved = true;
        m_note->setText(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
        emit pictureSaved(path);
    });
    connect(m_engine, &ReceiveEngine::saveFailed, this, [this](const QString &error) {
        m_saveError = error;
        m_note->setText(QStringLiteral("Not saved: %1").arg(error));
    });
    connect(m_engine, &ReceiveEngine::tuning, m_tuning, &TuningStrip::addFrame);
    connect(m_engine, &ReceiveEngine::progress, this, [this](double f) {
        // The fraction runs from 0 to 1 and the bar from 0 to 1000. The state text takes it only
        // while a recording runs, so a late signal does not alter the text of a finished run.
        m_progressBar->setValue(int(f * 1000));
        if (!m_live && m_running) {
            m_progress.fileFraction = f;
            updateStateText();
        }
    });
    connect(m_engine, &ReceiveEngine::inputLost, this, [this](const QString &name) {
        m_progress.device = name;
        // Remembered so that the state line can go back to it when an input returns.
        m_beforeLoss = m_progress.state;
        setState(ReceiveState::DeviceLost);
    });
    connect(m_engine, &ReceiveEngine::inputBack, this, [this](const QString &name) {
        // The system's default may be another input now.
        m_note->setText(name == m_progress.device ? inputTitle(name) + QStringLiteral(" is back")
                                                  : QStringLiteral("Sound input now \"%1\"").arg(name));
        // Taken over even when it differs from the lost one, because the note after an alignment
        // names this input.
        m_inputName = name;
        m_input->setText(name);
        setState(m_beforeLoss);
    });
    connect(m_engine, &ReceiveEngine::findingLines, this, [this](int lines, int of) {
        m_progress.searchLines = lines;
        m_progress.searchOf = of;
        updateStateText();
    });
    connect(m_engine, &ReceiveEngine::finished, this, &ReceiveWindow::endRun);
    connect(m_picture, &PictureView::alignPoints, this, &ReceiveWindow::align);

    // Filled before the first updateStateText, since the expected length and the RPM in m_progress
    // come from here.
    if (m_selectedEntry)
        setParameters(m_selectedEntry());
    else
        setParameters({});
    updateStateText();
    updateButtons();
    // The countdown beside the broadcast time changes without any event from the engine, so it is
    // worked out again each second.
    auto *countdown = new QTimer(this);
    connect(countdown, &QTimer::timeout, this, &ReceiveWindow::updateBroadcastTime);
    countdown->start(1000);
    // Held as a function so that another way of asking can be put in its place. closeEvent skips
    // the question when it is empty. No is the default button, so pressing Enter keeps the
    // reception going.
    confirmStop = [this] {
        return QMessageBox::question(
                   this, windowTitle(),
                   QStringLiteral(
                       "A chart is coming in. Stop receiving and close the window?\n\nThe picture so far is saved."),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    resize(900, 760);
}

// The order matters. cancel is a direct call, since a queued one would not be seen while the
// worker is still inside a decode. The blocking stop then returns only after the calls queued
// before it have run. Once the thread has ended, nothing can be inside the engine and it can be
// deleted from here. This has to run on the interface thread: a blocking call made from the worker
// to itself would never return.
ReceiveWindow::~ReceiveWindow()
{
    m_engine->cancel();
    QMetaObject::invokeMethod(m_engine, "stop", Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_engine;
    // The picture, the spectrum and the sound buffers were freed; hand the memory back to the
    // system rather than keep it for a window that may not come again.
    QTimer::singleShot(0, [] { ::malloc_trim(0); });
}

void ReceiveWindow::buildLayout()
{
    m_station = valueLabel();
    m_contents = valueLabel();
    m_area = valueLabel();
    m_area->setWordWrap(true);
    m_time = valueLabel();
    m_frequency = new QComboBox;
    m_frequency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_rpm = new QComboBox;
    // Each item carries its number as data; the text is for the eye, and the code reads and finds
    // items by the data.
    for (int rpm : kRpms)
        m_rpm->addItem(QString::number(rpm), rpm);
    m_ioc = new QComboBox;
    for (int ioc : kIocs)
        m_ioc->addItem(QString::number(ioc), ioc);
    m_input = valueLabel();
    m_folder = new ElidedLabel;

    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Station:")), row, 0);
    grid->addWidget(m_station, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Broadcast:")), row, 2);
    grid->addWidget(m_time, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Contents:")), row, 0);
    grid->addWidget(m_contents, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Chart area:")), row, 0);
    grid->addWidget(m_area, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Frequency:")), row, 0);
    grid->addWidget(m_frequency, row, 1);
    auto *speeds = new QHBoxLayout;
    speeds->addWidget(new QLabel(QStringLiteral("RPM")));
    speeds->addWidget(m_rpm);
    speeds->addSpacing(12);
    speeds->addWidget(new QLabel(QStringLiteral("IOC")));
    speeds->addWidget(m_ioc);
    speeds->addStretch();
    grid->addLayout(speeds, row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Input:")), row, 0); // a sound input or an SDR
    grid->addWidget(m_input, row, 1);
    auto *folderButton = new QPushButton(QStringLiteral("&Folder..."));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(folderButton);
    grid->addWidget(new QLabel(QStringLiteral("Saved to:")), row, 2);
    grid->addLayout(folderRow, row++, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    m_start = new QPushButton(QStringLiteral("&Start"));
    m_startNow = new QPushButton(QStringLiteral("Start &now without start tone"));
    m_save = new QPushButton(QStringLiteral("Sa&ve"));
    m_align = new QPushButton(QStringLiteral("A&lign"));
    m_align->setCheckable(true);
    m_align->setToolTip(QStringLiteral("Click two points on an edge that should run straight down"));
    m_invert = new QPushButton(QStringLiteral("&Invert"));
    m_invert->setCheckable(true);
    m_rotate = new QPushButton(QStringLiteral("&Rotate 180\u00B0"));
    m_rotate->setCheckable(true);
    m_keepView = new QCheckBox(QStringLiteral("&Keep for the next picture"));
    m_keepView->setToolTip(QStringLiteral("Invert and Rotate stay on for the pictures that follow"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_start, m_startNow, m_save, m_align, m_invert, m_rotate})
        buttons->addWidget(b);
    buttons->addWidget(m_keepView);
    buttons->addStretch();

    m_stateLabel = new QLabel;
    QFont bold = m_stateLabel->font();
    bold.setBold(true);
    m_stateLabel->setFont(bold);
    m_note = new ElidedLabel;
    m_progressBar = new QProgressBar;
    // Thousandths of the file, as the progress handler sets them.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    auto *stateRow = new QHBoxLayout;
    stateRow->addWidget(m_stateLabel);
    stateRow->addWidget(m_progressBar, 1);
    stateRow->addWidget(m_note, 1);

    m_picture = new PictureView;
    m_tuning = new TuningStrip;

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addLayout(stateRow);
    layout->addWidget(m_picture, 1);
    layout->addWidget(m_tuning);

    // One button does both; updateButtons changes its text with m_running.
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_running)
            stop();
        else
            startLive();
    });
    connect(m_startNow, &QPushButton::clicked, this, [this] {
        if (!m_running) {
            // liveSetup comes first because it refills the RPM box, which beginRun reads, and sets
            // m_inputId, by which startEngine chooses between an SDR and a sound input.
            const ReceiveSetup setup = liveSetup(true);
            beginRun(true);
            startEngine(setup);
        } else {
            // A run already waiting for its tone is told to begin at once, with the setup it was
            // started with.
            QMetaObject::invokeMethod(m_engine, "startNow", Qt::QueuedConnection);
        }
    });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // These listen to toggled rather than clicked, so that setChecked from code takes effect too:
    // align leaves the align mode that way, and onPictureStarted turns the view back.
    connect(m_align, &QPushButton::toggled, m_picture, &PictureView::setAlignMode);
    connect(m_invert, &QPushButton::toggled, m_picture, &PictureView::setInverted);
    connect(m_rotate, &QPushButton::toggled, m_picture, &PictureView::setRotated);
    connect(m_invert, &QPushButton::toggled, this, &ReceiveWindow::viewChanged);
    connect(m_rotate, &QPushButton::toggled, this, &ReceiveWindow::viewChanged);
    connect(folderButton, &QPushButton::clicked, this, &ReceiveWindow::chooseFolder);
    // activated comes only from a choice made by the user. The setCurrentIndex calls in
    // showParameters and onPictureStarted therefore do not send the engine its own value back.
    connect(m_rpm, &QComboBox::activated, this, [this] {
        m_progress.rpm = m_rpm->currentData().toInt();
        if (m_running)
            QMetaObject::invokeMethod(m_engine, "setRpm", Qt::QueuedConnection, Q_ARG(int, m_progress.rpm));
        updateStateText();
    });
    connect(m_ioc, &QComboBox::activated, this, [this] {
        if (m_running)
            QMetaObject::invokeMethod(m_engine, "setIoc", Qt::QueuedConnection,
                                      Q_ARG(int, m_ioc->currentData().toInt()));
    });
    // The labels are sent even when nothing runs, so that a picture saved afterwards names the
    // frequency chosen now.
    connect(m_frequency, &QComboBox::activated, this, [this] {
        QMetaObject::invokeMethod(m_engine, "setLabels", Qt::QueuedConnection,
                                  Q_ARG(orvane::FaxPictureInfo, pictureLabels()));
        // An SDR follows the frequency chosen.
        if (m_running && m_live && isSdrInput(m_inputId))
            QMetaObject::invokeMethod(m_engine, "tuneSdr", Qt::QueuedConnection, Q_ARG(double, channelHz()));
    });
}

// Replaces the broadcast shown and what the state line expects of it, but leaves the state and the
// line count alone. ReceiveMenu calls it on an open window only when that window is not busy.
void ReceiveWindow::setParameters(const SelectedBroadcast &parameters)
{
    m_parameters = parameters;
    m_progress.expectedLines = parameters.labels.expectedLines;
    m_progress.rpm = parameters.labels.rpm;
    showParameters();
}

void ReceiveWindow::showParameters()
{
    const BroadcastLabels &p = m_parameters.labels;
    const bool fromEntry = p.entry >= 0;
    const QString none = QStringLiteral("\u2014");
    // A station the notes doubt is said so where its name stands.
    const QString &doubt = m_parameters.statusLine;
    // The red warning makes this rich text, so both strings are escaped: a "<" or "&" in the
    // station data would otherwise be read as markup.
    if (!doubt.isEmpty() && !p.stationName.isEmpty())
        m_station->setText(QStringLiteral("%1 <b><font color=\"#c00000\">%2</font></b>")
                               .arg(p.stationName.toHtmlEscaped(), doubt.toHtmlEscaped()));
    else
        m_station->setText(p.stationName.isEmpty() ? none : p.stationName.toHtmlEscaped());
    m_station->setToolTip(doubt);
    m_contents->setText(fromEntry ? p.contents : QStringLiteral("no schedule entry selected"));
    m_area->setText(m_parameters.area.isEmpty() ? none : m_parameters.area);
    updateBroadcastTime();
    // The station's frequencies on the air then, the one every program would take chosen; shown
    // again at a start, the frequency chosen stays chosen (it tunes an SDR and names the pictures).
    const QString chosenFrequency = m_frequency->currentText();
    // The text chosen was read just before, because clear() loses it.
    m_frequency->clear();
    // Items go in with the same order and index as onAir; channelHz relies on that to get from the
    // chosen item to its dial.
    for (int i = 0; i < p.onAir.size(); ++i) {
        m_frequency->addItem(frequencyLine(p.onAir[i]), frequencyText(p.onAir[i]));
        if (p.onAir[i].frequencyHz == p.frequency.frequencyHz)
            m_frequency->setCurrentIndex(i);
    }
    // The placeholder carries an empty string as data, so pictureLabels then gives no frequency.
    // channelHz finds no entry for it and returns 0.
    if (p.onAir.isEmpty())
        m_frequency->addItem(fromEntry ? QStringLiteral("none on the air at that time") : none, QString());
    // Overrides the choice made in the loop when the same line is in the new list. Otherwise the
    // broadcast's own frequency stays chosen.
    if (const int again = m_frequency->findText(chosenFrequency); again >= 0)
        m_frequency->setCurrentIndex(again);
    m_rpm->setCurrentIndex(m_rpm->findData(p.rpm));
    m_ioc->setCurrentIndex(m_ioc->findData(p.ioc));
    const QString given = QStringLiteral("%1 from the schedule");
    m_rpm->setToolTip(p.rpmGiven ? given.arg(p.rpm) : QStringLiteral("not given: %1 assumed").arg(p.rpm));
    m_ioc->setToolTip(p.iocGiven ? given.arg(p.ioc) : QStringLiteral("not given: %1 assumed").arg(p.ioc));
    QString title = QStringLiteral("Receive");
    if (!p.stationName.isEmpty())
        title += QStringLiteral(" - ") + p.stationName;
    if (!p.contents.isEmpty())
        title += QStringLiteral(" - ") + p.contents;
    setWindowTitle(title);
    // Three cases: an SDR is named as it was chosen; a chosen sound input whose id does not come
    // back from chosenSoundInput is shown as not connected; otherwise the device itself is shown,
    // or "none" when there is no input at all.
    const QByteArray chosen = chosenSoundInputId();
    const QAudioDevice input = chosenSoundInput();
    if (isSdrInput(chosen))
        m_input->setText(QStringLiteral("%1, tuned to the frequency chosen").arg(chosenSoundInputName()));
    else if (!chosen.isEmpty() && input.id() != chosen)
        m_input->setText(QStringLiteral("%1 (not connected)").arg(chosenSoundInputName()));
    else
        m_input->setText(input.isNull() ? QStringLiteral("none") : input.description());
    m_folder->setText(QDir::toNativeSeparators(pictureFolder()));
}

// Runs from the timer and whenever the parameters are shown. The date is not part of the schedule,
// so the time is set on today's UTC date and moved to tomorrow once the broadcast is over.
void ReceiveWindow::updateBroadcastTime()
{
    const BroadcastLabels &p = m_parameters.labels;
    const int hhmm = p.timeHhmm;
    if (hhmm < 0) {
        m_time->setText(QStringLiteral("\u2014"));
        return;
    }
    // When the broadcast comes next, said beside its time: "0338 UTC, in 2h18m", "on the air".
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime when(now.date(), QTime(0, 0), Qt::UTC);
    // 338 becomes 218 minutes or 13080 s after midnight. With 600 expected seconds, 03:40 still
    // counts as on the air, while at 03:50 the time moves on a day and the countdown starts again.
    when = when.addSecs(qint64(hhmm / 100 * 60 + hhmm % 100) * 60);
    // On the air for as long as the broadcast runs (NowNext's rule, as the clock panel says it).
    if (when.addSecs(p.expectedSeconds) <= now)
        when = when.addDays(1);
    const QString next = when <= now ? QStringLiteral("on the air") : countdownText(now, when);
    // Padded to four digits: 338 is shown as 0338.
    m_time->setText(QStringLiteral("%1 UTC, %2").arg(hhmm, 4, 10, QLatin1Char('0')).arg(next));
}

// Gathers what live and recorded runs share, from the boxes as they stand. m_clockFix has to be
// set before the call. Whether to start at once and the input's name are added by liveSetup, as
// they concern live runs only.
ReceiveSetup ReceiveWindow::currentSetup() const
{
    ReceiveSetup setup;
    setup.rpm = m_rpm->currentData().toInt();
    setup.ioc = m_ioc->currentData().toInt();
    setup.clockPpm = m_clockFix;
    setup.labels = pictureLabels();
    setup.folder = pictureFolder();
    setup.afterSave = afterSave;
    setup.channelHz = channelHz();
    return setup;
}

// The frequency an SDR is tuned to: the dial of the chosen entry plus the assigned audio offset. 0
// means that no frequency is known.
double ReceiveWindow::channelHz() const
{
    const int i = m_frequency->currentIndex();
    const QList<OnAirFrequency> &onAir = m_parameters.labels.onAir;
    return i >= 0 && i < onAir.size() ? onAir[i].dialHz + kAssignedAudioHz : 0.0;
}

// Goes by m_inputId, which liveSetup has just set, and not by a fresh look at the choice. The menu
// may change the chosen input during a run without affecting it.
void ReceiveWindow::startEngine(const ReceiveSetup &setup)
{
    if (isSdrInput(m_inputId))
        QMetaObject::invokeMethod(m_engine, "startSdr", Qt::QueuedConnection, Q_ARG(QString, sdrInputArgs(m_inputId)),
                                  Q_ARG(orvane::ReceiveSetup, setup));
    else
        QMetaObject::invokeMethod(m_engine, "startLive", Qt::QueuedConnection, Q_ARG(QByteArray, m_inputId),
                                  Q_ARG(orvane::ReceiveSetup, setup));
}

// The body needs the namespace in front of the function it calls, because this method has the same
// name and hides it.
FaxPictureInfo ReceiveWindow::pictureLabels() const
{
    // The broadcast's labels as every program makes them, on the frequency chosen here.
    FaxPictureInfo labels = orvane::pictureLabels(m_parameters.labels);
    labels.frequency = m_frequency->currentData().toString();
    // The picture is saved as received; how it was being looked at goes with it as a tag.
    QStringList view;
    if (m_invert->isChecked())
        view << QStringLiteral("inverted");
    if (m_rotate->isChecked())
        view << QStringLiteral("rotated 180");
    if (!view.isEmpty())
        labels.extra.insert(tag::View, view.join(QStringLiteral(", ")));
    return labels;
}

// Sends the whole set of labels again, so the engine's copy follows each turn of Invert or Rotate,
// also after the picture has ended and can still be saved.
void ReceiveWindow::viewChanged()
{
    QMetaObject::invokeMethod(m_engine, "setLabels", Qt::QueuedConnection,
                              Q_ARG(orvane::FaxPictureInfo, pictureLabels()));
}

void ReceiveWindow::onStartTone()
{
    // A new picture: nothing of the last one's count or note stays on show.
    m_progress.line = 0;
    m_progress.searchOf = 0;
    m_note->clear();
    updateStateText();
}

QString ReceiveWindow::note() const
{
    return m_note->text();
}

QString ReceiveWindow::stateText() const
{
    return receiveStateText(m_progress);
}

void ReceiveWindow::setState(ReceiveState state)
{
    m_progress.state = state;
    updateStateText();
}

// Called for each batch of lines, and often nothing visible has changed. Comparing with the label
// keeps stateTextChanged to real changes.
void ReceiveWindow::updateStateText()
{
    const QString text = stateText();
    if (text == m_stateLabel->text())
        return;
    m_stateLabel->setText(text);
    emit stateTextChanged(text);
}

void ReceiveWindow::updateButtons()
{
    m_start->setText(m_running ? QStringLiteral("&Stop") : QStringLiteral("&Start"));
    // Off only while a recording is decoded, where there is no tone to wait for on an input. It
    // serves both an idle window and a live run.
    m_startNow->setEnabled(!m_running || m_live);
    m_save->setEnabled(m_picture->lines() > 0);
    // An edge needs two different lines to show a slant.
    m_align->setEnabled(m_picture->lines() > 1);
}

// Puts the window into its running state before the engine is asked to start, so that a second
// start is refused from then on. m_progress is made anew, which also drops the last picture's
// length. setState comes last, when the fields its text is made from are in place.
void ReceiveWindow::beginRun(bool live)
{
    m_running = true;
    m_live = live;
    m_progress = ReceiveProgress{};
    m_progress.expectedLines = m_parameters.labels.expectedLines;
    m_progress.rpm = m_rpm->currentData().toInt();
    m_progress.listening = live;
    // -1 marks a live run for receiveStateText; 0 is the start of the file.
    m_progress.fileFraction = live ? -1 : 0;
    m_note->clear();
    m_tuning->clear();
    m_progressBar->setVisible(!live);
    m_progressBar->setValue(0);
    m_pictureSaved = false;
    updateButtons();
    setState(ReceiveState::WaitingForStart);
}

// Fixes the input for the run and builds its setup. The steps depend on each other: the id gives
// the clock correction, showParameters fills the boxes, and currentSetup reads both.
ReceiveSetup ReceiveWindow::liveSetup(bool startNow)
{
    // The input as chosen: when it is not there the engine says so and waits for it, and
    // never listens to another one in its place.
    m_inputId = chosenSoundInputId();
    m_inputName = chosenSoundInputName();
    // The hand alignment belongs to the device; "the system's default" keeps the one of the
    // device that is the default now.
    m_clockFix = keptClockFix(m_inputId.isEmpty() ? chosenSoundInput().id() : m_inputId);
    showParameters();
    ReceiveSetup setup = currentSetup();
    setup.startNow = startNow;
    setup.inputName = m_inputName;
    return setup;
}

void ReceiveWindow::startLive()
{
    if (m_running)
        return;
    const ReceiveSetup setup = liveSetup(false);
    beginRun(true);
    startEngine(setup);
}

// Does nothing while a run is under way. m_inputId is left alone, since align uses it only for
// live runs.
void ReceiveWindow::decodeRecording(const QString &path)
{
    if (m_running)
        return;
    m_recordingPath = path;
    m_clockFix = 0; // a recording's clock is not the sound input's
    // Cleared here, before the decode is queued. Done later on the worker, it could wipe out a
    // cancel that the user had asked for in the meantime.
    m_engine->clearCancel();
    beginRun(false);
    // Set after beginRun, which empties the note.
    m_note->setText(QFileInfo(path).fileName());
    QMetaObject::invokeMethod(m_engine, "decodeRecording", Qt::QueuedConnection, Q_ARG(QString, path),
                              Q_ARG(orvane::ReceiveSetup, currentSetup()));
}

// Only asks for the end; m_running stays true until the engine's finished signal reaches endRun. A
// live run takes a queued stop. A recording is cancelled by a direct call, because a queued one
// would wait until the decode had returned to the event loop.
void ReceiveWindow::stop()
{
    if (!m_running)
        return;
    if (m_live)
        QMetaObject::invokeMethod(m_engine, "stop", Qt::QueuedConnection);
    else
        m_engine->cancel();
}

void ReceiveWindow::endRun()
{
    if (!m_running)
        return;
    // Cleared together with listening before the state is set, so the text does not promise
    // another picture.
    m_running = false;
    m_progress.listening = false;
    m_progressBar->setVisible(false);
    // "No signal" stays on show when the run brought no picture, as it tells more than "Stopped"
    // would.
    if (m_progress.state != ReceiveState::NoSignal || m_picture->lines() > 0)
        setState(ReceiveState::Stopped);
    updateButtons();
    emit runFinished();
}

// The engine reports the input it really opened and its rate. With an empty name the label keeps
// what showParameters wrote.
void ReceiveWindow::onStarted(double sampleRate, const QString &inputName)
{
    m_inputName = inputName;
    if (!inputName.isEmpty())
        m_input->setText(QStringLiteral("%1 (%2 Hz)").arg(inputName).arg(sampleRate, 0, 'f', 0));
}

void ReceiveWindow::onPictureStarted(int width, int rpm, int ioc)
{
    // Without an expected length, room is made for 1200 lines, the usual chart at 120 RPM and IOC
    // 576.
    m_picture->startPicture(width, m_parameters.labels.expectedLines > 0 ? m_parameters.labels.expectedLines : 1200);
    m_savedPath.clear();
    if (!m_keepView->isChecked()) {
        // Switching these off also sends the engine labels without the view tag, so the new
        // picture does not inherit the last one's.
        m_invert->setChecked(false);
        m_rotate->setChecked(false);
    }
    m_pictureSaved = false;
    m_pictureComplete = false;
    m_progress.line = 0;
    m_progress.searchOf = 0;
    // The engine's values replace the schedule's, since the time left is worked out from the RPM
    // really in use.
    m_progress.rpm = rpm;
    m_rpm->setCurrentIndex(m_rpm->findData(rpm));
    m_ioc->setCurrentIndex(m_ioc->findData(ioc));
    updateButtons();
}

void ReceiveWindow::onLines(int firstLine, const QByteArray &pixels, int width, int count)
{
    m_picture->appendLines(pixels, width, count);
    m_progress.line = firstLine + count;
    updateStateText();
    updateButtons();
}

// Records the picture's final figures. The state line is not touched here; lastLines shows once
// the state goes back to waiting for a tone or to no signal.
void ReceiveWindow::onPictureDone(int lines, double offsetHz, double slantPpm, bool complete, const QString &ended)
{
    m_offsetHz = offsetHz;
    m_slantPpm = slantPpm;
    m_pictureComplete = complete;
    m_ended = ended;
    m_progress.line = lines;
    m_progress.lastLines = lines;
}

// True means that the save was asked for, not that it is done: a failure on the worker is reported
// by saveFailed. False comes back when there is no picture or its folder cannot be made.
bool ReceiveWindow::save()
{
    // The received picture is saved where it is kept, off this thread; pictureSaved tells.
    if (m_picture->lines() <= 0)
        return false;
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(pictureFolder())) {
        m_saveError = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(pictureFolder()));
        m_note->setText(m_saveError);
        return false;
    }
    QMetaObject::invokeMethod(m_engine, "saveNow", Qt::QueuedConnection);
    return true;
}

// Works out the slant from two clicked points and straightens the picture. The correction adds to
// the one in force, so 20 ppm followed by 5 ppm makes 25, and the limit is tested on that sum
// before anything has changed.
void ReceiveWindow::align(QPointF a, QPointF b)
{
    // Leaves the align mode whatever comes of the two points, so another try needs the button
    // again.
    m_align->setChecked(false);
    const int width = m_picture->lineWidth();
    const double ppm = slantPpmFromEdge(a.x(), a.y(), b.x(), b.y(), width);
    if (ppm == 0)
        return;
    // More is a slip of the hand; past a million ppm the lines would have no length at all.
    if (std::fabs(m_clockFix + ppm) > kMaxClockFixPpm) {
        m_note->setText(QStringLiteral("Not aligned: %1 ppm is no clock error (at most %2 ppm). Click two points on an "
                                       "edge that should run straight down.")
                            .arg(m_clockFix + ppm, 0, 'f', 0)
                            .arg(kMaxClockFixPpm, 0, 'f', 0));
        return;
    }
    // Straightened in a copy and handed back whole, so the view does not show half-moved rows.
    QImage rows = m_picture->picture();
    unshearRows(rows.bits(), rows.width(), rows.height(), int(rows.bytesPerLine()), driftPixelsPerLine(ppm, width));
    m_picture->replaceRows(rows);
    m_clockFix += ppm;
    // The kept picture, which is what gets saved, is aligned as the one shown.
    QMetaObject::invokeMethod(m_engine, "align", Qt::QueuedConnection, Q_ARG(double, ppm), Q_ARG(double, m_clockFix));
    if (m_live) {
        // Kept under the same key that liveSetup reads, so the next run on this device starts with
        // it. A recording's correction is not kept, as it says nothing about an input.
        keepClockFix(m_inputId.isEmpty() ? chosenSoundInput().id() : m_inputId, m_clockFix);
        m_note->setText(QStringLiteral("Aligned: %1 ppm kept for %2").arg(m_clockFix, 0, 'f', 1).arg(m_inputName));
    } else {
        m_note->setText(QStringLiteral("Aligned: %1 ppm").arg(ppm, 0, 'f', 1));
    }
}

void ReceiveWindow::chooseFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Folder for received charts"), pictureFolder());
    // The dialog was cancelled; the folder stays as it was.
    if (folder.isEmpty())
        return;
    setPictureFolder(folder);
    m_folder->setText(QDir::toNativeSeparators(folder));
}

// Phasing counts, as it already belongs to a picture. Waiting for a tone or for a lost input does
// not, so closing then asks nothing.
bool ReceiveWindow::pictureInProgress() const
{
    return m_running && (m_progress.state == ReceiveState::Phasing || m_progress.state == ReceiveState::Receiving);
}

void ReceiveWindow::closeEvent(QCloseEvent *event)
{
    // A chart coming in ends only when the user says so; the picture so far is saved on the way out.
    if (pictureInProgress() && confirmStop && !confirmStop()) {
        // Refusing the event keeps the window open and the run untouched.
        event->ignore();
        return;
    }
    if (m_running) {
        // Three steps end the run before the window goes. stop asks for it; the empty blocking
        // call returns only when the worker has handled what was queued before it;
        // sendPostedEvents then delivers the signals waiting for this window, so that its handlers
        // still run. Without the last step they could be lost when the window is deleted on close.
        stop();
        // Once the worker has done the stop, its last lines and the picture's end are queued here.
        QMetaObject::invokeMethod(
            m_engine, [] {}, Qt::BlockingQueuedConnection);
        QCoreApplication::sendPostedEvents(this);
    }
    QWidget::closeEvent(event);
}

// Once a picture is there, the parameters stay with it: they make the labels it is saved under,
// and following a new selection would put another broadcast's name on it.
bool ReceiveWindow::event(QEvent *event)
{
    // Idle, the window follows the entry selected in the main window.
    if (event->type() == QEvent::WindowActivate && !m_running && m_selectedEntry && m_picture->lines() == 0)
        setParameters(m_selectedEntry());
    return QWidget::event(event);
}

} // namespace orvane
