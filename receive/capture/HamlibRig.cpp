#include "HamlibRig.h"

#include <hamlib/rig.h>

#include <mutex>

namespace orvane {
namespace {

QString hamlibError(int code)
{
    // rigerror() puts Hamlib's recent debug lines before the message itself.
    const QStringList lines = QString::fromLocal8Bit(rigerror(code)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("error %1").arg(code) : lines.last().trimmed();
}

bool setConf(RIG *rig, const char *name, const QByteArray &value)
{
    const token_t token = rig_token_lookup(rig, name);
    return token != RIG_CONF_END && rig_set_conf(rig, token, value.constData()) == RIG_OK;
}

} // namespace

HamlibRig::HamlibRig(RigSettings settings)
    : m_settings(std::move(settings))
{
    static std::once_flag quiet;
    // Hamlib writes its own chatter to stderr; our log says what matters.
    std::call_once(quiet, [] { rig_set_debug(RIG_DEBUG_NONE); });
}

RigReport HamlibRig::tune(int dialHz)
{
    RigReport report;
    RIG *rig = rig_init(rig_model_t(m_settings.model));
    if (!rig) {
        report.error = QStringLiteral("Hamlib knows no rig model %1").arg(m_settings.model);
        return report;
    }
    // A rig without a port (Hamlib's dummy) takes any path as a host to look up and fails:
    // whatever port was given is not for it.
    if (!m_settings.port.isEmpty() && rig->caps->port_type != RIG_PORT_NONE)
        setConf(rig, "rig_pathname", m_settings.port.toLocal8Bit());
    if (m_settings.speed > 0)
        setConf(rig, "serial_speed", QByteArray::number(m_settings.speed));
    // A rig that does not answer must not hold the capture up for long.
    setConf(rig, "timeout", "1000");
    setConf(rig, "retry", "1");

    int rc = rig_open(rig);
    if (rc != RIG_OK) {
        report.error =
            QStringLiteral("cannot open rig model %1 on %2: %3")
                .arg(m_settings.model)
                .arg(m_settings.port.isEmpty() ? QStringLiteral("its default port") : m_settings.port, hamlibError(rc));
        rig_cleanup(rig);
        return report;
    }
    rc = rig_set_freq(rig, RIG_VFO_CURR, freq_t(dialHz));
    if (rc == RIG_OK)
        rc = rig_set_mode(rig, RIG_VFO_CURR, RIG_MODE_USB, RIG_PASSBAND_NOCHANGE);
    if (rc != RIG_OK) {
        report.error = QStringLiteral("rig refused the dial %1 Hz USB: %2").arg(dialHz).arg(hamlibError(rc));
    } else {
        freq_t freq = 0;
        rmode_t mode = RIG_MODE_NONE;
        pbwidth_t width = 0;
        if ((rc = rig_get_freq(rig, RIG_VFO_CURR, &freq)) == RIG_OK
            && (rc = rig_get_mode(rig, RIG_VFO_CURR, &mode, &width)) == RIG_OK) {
            report.ok = true;
            report.readBackHz = freq;
            report.mode = QString::fromLatin1(rig_strrmode(mode));
        } else {
            report.error = QStringLiteral("rig does not report its dial: %1").arg(hamlibError(rc));
        }
    }
    rig_close(rig);
    rig_cleanup(rig);
    return report;
}

} // namespace orvane
