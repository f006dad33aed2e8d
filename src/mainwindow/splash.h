#pragma once

#include <QSplashScreen>

// The start-up picture with "Loading..." and the version, shown until the main window is up.
class TfmSplash : public QSplashScreen {
    Q_OBJECT
public:
    TfmSplash();
};
