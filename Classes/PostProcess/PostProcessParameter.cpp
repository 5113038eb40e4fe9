/*
 * Keeps one effect slider's range, default and current value; setValue also raises the flag that
 * makes value() stop returning the default.
 */
#include "PostProcess/PostProcessParameter.h"

PostProcessParameter::PostProcessParameter(const QString& name, double minValue, double maxValue, double defaultValue)
    : m_min_value(minValue), m_max_value(maxValue), m_default_value(defaultValue), m_value(defaultValue), m_name(name)
{
}

QString PostProcessParameter::description() const
{
    // Prints m_value directly, which equals the default until setValue runs.
    return QString::asprintf("\nname - %s\nmin - %f\nmax - %f\ndefault - %f\nvalue -%f\n", qPrintable(m_name),
                             m_min_value, m_max_value, m_default_value, m_value);
}

void PostProcessParameter::setValue(double v)
{
    m_value = v;
    m_isChanged = true;
}
