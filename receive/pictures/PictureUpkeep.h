// The picture folder's upkeep on a thread of its own: with thousands of pictures, reading their
// tags takes long enough to hold up the sound, so the thread that reads the sound only asks.
#pragma once

#include "PictureFolder.h"

#include <QObject>

#include <functional>
#include <memory>

namespace orvane {

struct UpkeepRequest {
    QString dir;
    int keepDays = 0;
    int keepMegabytes = 0;
    QDateTime now;     // the pictures' age is counted to this
    QDateTime realNow; // the temporary files' age (the file system's clock)
};

class PictureUpkeep : public QObject {
public:
    explicit PictureUpkeep(QObject *parent = nullptr);
    ~PictureUpkeep() override; // waits for an upkeep in progress; one only asked is dropped

    // Runs upkeepPictureFolder() for `request` on the worker; `done` gets what was removed, on
    // this object's thread. Asked while one runs, it runs after it; of several asked meanwhile
    // only the last runs, and all their `done` get its result.
    void request(const UpkeepRequest &request, std::function<void(const QList<PictureRemoval> &)> done);
    bool busy() const;

    // What the worker runs: one function, so that where the candidates come from can change
    // without touching the thread.
    using Job = std::function<QList<PictureRemoval>(const UpkeepRequest &)>;
    void setJob(Job job);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace orvane
