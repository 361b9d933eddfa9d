#pragma once
// The volt-ampere chart window: plots the points of a sweep or of the Add button for the GEN or
// LOAD circuit. Created hidden at start-up; closing it only hides it.
#include <QWidget>

class TfrmChart : public QWidget {
    Q_OBJECT
public:
    explicit TfrmChart(QWidget* parent = nullptr);
    ~TfrmChart() override;
};
