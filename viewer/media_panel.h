#pragma once
// MediaPanel: the player laid over the browser area, where the book's audio and video links play.
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace bookview {

// The kind of a media link, chosen from its address; decides the temporary file's name.
enum class MediaKind { Wav = 1, Mp3, Avi, Mpe, Mpg, Mpeg, Asf, Wmv, Wma };

// The kind for a link, by the first of ".wav" ".mp3" ".avi" ".mpe" ".mpg" ".asf" ".wmv" ".wma" found
// anywhere in it; 0 when the link is no media link. ".mpe" also catches ".mpeg", so 6 never comes back.
int mediaKindOf(const QString& url);

class MediaPanel : public QFrame {
    Q_OBJECT
public:
    explicit MediaPanel(QWidget* parent = nullptr);

    // Plays the book file a cancelled link pointed at. The panel is already visible when this is called.
    virtual void PlayMedia(const QString& url, int kind);
    // Closes the player: releases the device, deletes the temporary file and hides the panel.
    virtual void ClickToHideimgClick();
    // Stops and closes the media device, when one is open.
    virtual void ReleaseMedia();
    // True while a media device is open.
    virtual bool deviceOpen() const { return false; }
    // Path of the temporary media file; empty until the first play.
    QString TempMediaFile() const { return m_tempMediaFile; }

signals:
    void playRequested(const QString& url, int kind);
    void closed();

protected:
    QString m_tempMediaFile;
    QLabel* VideoDisplay = nullptr;
    QPushButton* ClickToHideimg = nullptr;
};

} // namespace bookview
