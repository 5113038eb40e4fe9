#pragma once
#include <QString>

// One slider of an effect. The value reads as the default until it is set; nothing clamps it.
class PostProcessParameter {
public:
    PostProcessParameter(const QString& name, double minValue, double maxValue, double defaultValue);

    QString description() const;
    void setValue(double v);
    double value() const { return m_isChanged ? m_value : m_default_value; }
    float get_inverted_value() const { return float(m_max_value - value() + m_min_value); }
    double min_value() const { return m_min_value; }
    double max_value() const { return m_max_value; }
    double default_value() const { return m_default_value; }
    bool isChanged() const { return m_isChanged; }
    QString name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }

private:
    double m_min_value;
    double m_max_value;
    double m_default_value;
    double m_value;
    bool m_isChanged = false;
    QString m_name;
};
