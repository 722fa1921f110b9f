#include "console/PlayerWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "common/audio/DecodeToPcm16.h"
#include "console/core/ConsoleLog.h"
#include "console/core/PlayTime.h"

namespace vl::console {

PlayerWindow::PlayerWindow(QWidget* parent, PlaybackSinkFactory sinkFactory)
    : QWidget(parent, Qt::Window), factory_(std::move(sinkFactory)) {
  setObjectName("Form4");
  setWindowTitle(QStringLiteral("VLConsole"));
  setFixedHeight(88);
  resize(251, 88);
  auto* layout = new QVBoxLayout(this);
  trackBar1_ = new QSlider(Qt::Horizontal, this);
  trackBar1_->setObjectName("TrackBar1");
  layout->addWidget(trackBar1_);
  auto* row = new QHBoxLayout;
  player_ = new QWidget(this);
  player_->setObjectName("player");
  auto* buttons = new QHBoxLayout(player_);
  buttons->setContentsMargins(0, 0, 0, 0);
  auto button = [&](const char* name, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(style()->standardIcon(icon), QString(), player_);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  play_ = button("PlayButton", QStyle::SP_MediaPlay);
  pause_ = button("PauseButton", QStyle::SP_MediaPause);
  stop_ = button("StopButton", QStyle::SP_MediaStop);
  row->addWidget(player_);
  row->addStretch();
  label1_ = new QLabel(QStringLiteral("00:00"), this);
  label1_->setObjectName("Label1");
  QFont bold = label1_->font();
  bold.setBold(true);
  label1_->setFont(bold);
  row->addWidget(label1_);
  layout->addLayout(row);
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(1000);

  connect(timer1_, &QTimer::timeout, this, &PlayerWindow::OnTimer);
  connect(play_, &QPushButton::clicked, this, &PlayerWindow::Play);
  connect(pause_, &QPushButton::clicked, this, &PlayerWindow::Pause);
  connect(stop_, &QPushButton::clicked, this, &PlayerWindow::Stop);
  // A seek by the user: the bar's own moves are made with trackByUser_ cleared.
  connect(trackBar1_, &QSlider::valueChanged, this, [this](int value) {
    if (trackByUser_ && !trackBar1_->isSliderDown()) SeekMs(value);
  });
  connect(trackBar1_, &QSlider::sliderReleased, this, [this] { SeekMs(trackBar1_->value()); });
}

PlayerWindow::~PlayerWindow() { CloseFile(); }

bool PlayerWindow::OpenAndPlay(const std::filesystem::path& file) {
  CloseFile();
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = in.readAll();
  auto audio = audio::DecodeToPcm16(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  if (!audio || audio->channels <= 0 || audio->rate == 0) return false;
  pcm_ = QByteArray(reinterpret_cast<const char*>(audio->samples.data()),
                    static_cast<qsizetype>(audio->samples.size() * sizeof(std::int16_t)));
  rate_ = static_cast<int>(audio->rate);
  channels_ = audio->channels;
  label1_->setText(QStringLiteral("00:00"));
  timer1_->stop();
  trackByUser_ = false;
  trackBar1_->setRange(0, static_cast<int>(std::min<qint64>(DurationMs(), INT32_MAX)));
  trackBar1_->setValue(0);
  trackByUser_ = true;
  Play();
  pause_->setEnabled(true);
  stop_->setEnabled(true);
  return true;
}

void PlayerWindow::CloseFile() {
  timer1_->stop();
  if (sink_) sink_->Stop();
  sink_.reset();
  if (buffer_.isOpen()) buffer_.close();
  pcm_.clear();
  playing_ = paused_ = atEnd_ = false;
  offsetMs_ = 0;
}

qint64 PlayerWindow::DurationMs() const {
  qint64 perSecond = static_cast<qint64>(rate_) * channels_ * 2;
  return perSecond ? pcm_.size() * 1000 / perSecond : 0;
}

qint64 PlayerWindow::PositionMs() const {
  if (atEnd_) return DurationMs();
  if (!sink_) return offsetMs_;
  return std::min(DurationMs(), offsetMs_ + sink_->PlayedUs() / 1000);
}

void PlayerWindow::StartSinkAt(qint64 ms) {
  if (pcm_.isEmpty()) return;
  if (sink_) sink_->Stop();
  if (!sink_) {
    sink_ = factory_();
    connect(sink_.get(), &PlaybackSink::Drained, this, &PlayerWindow::OnDrained);
  }
  if (!buffer_.isOpen()) {
    buffer_.setBuffer(&pcm_);
    buffer_.open(QIODevice::ReadOnly);
  }
  qint64 frame = static_cast<qint64>(channels_) * 2;
  qint64 at = std::clamp<qint64>(ms * rate_ / 1000 * frame, 0, pcm_.size());
  at -= at % frame;
  buffer_.seek(at);
  offsetMs_ = at * 1000 / (static_cast<qint64>(rate_) * frame);
  atEnd_ = false;
  playing_ = true;
  paused_ = false;
  sink_->Start(&buffer_, rate_, channels_);
}

void PlayerWindow::Play() {
  if (pcm_.isEmpty()) return;
  if (paused_ && sink_) {
    paused_ = false;
    sink_->Resume();
  } else if (!playing_) {
    StartSinkAt(atEnd_ ? 0 : PositionMs());
  }
  timer1_->start();
}

void PlayerWindow::Pause() {
  if (!playing_ || !sink_) return;
  if (paused_) {
    Play();
    return;
  }
  paused_ = true;
  sink_->Suspend();
  timer1_->stop();
}

void PlayerWindow::Stop() {
  if (sink_) sink_->Stop();
  playing_ = paused_ = atEnd_ = false;
  offsetMs_ = 0;
  SetTrack(0);
  timer1_->stop();
  label1_->setText(QStringLiteral("00:00"));
}

void PlayerWindow::SeekMs(qint64 ms) {
  if (pcm_.isEmpty()) return;
  timer1_->stop();
  ms = std::clamp<qint64>(ms, 0, DurationMs());
  SetTrack(ms);
  StartSinkAt(ms);
  ShowPosition(PositionMs());
  timer1_->start();
}

void PlayerWindow::SetTrack(qint64 ms) {
  trackByUser_ = false;
  trackBar1_->setValue(static_cast<int>(ms));
  trackByUser_ = true;
}

void PlayerWindow::ShowPosition(qint64 ms) {
  label1_->setText(QString::fromStdString(FormatPlayTime((ms + 100) / 1000)));
}

void PlayerWindow::OnTimer() {
  qint64 pos = PositionMs();
  SetTrack(pos);
  ShowPosition(pos);
  if (trackBar1_->value() == trackBar1_->maximum() && !playing_) {
    SetTrack(0);
    timer1_->stop();
  }
}

void PlayerWindow::OnDrained() {
  Log("player", "played to the end (" + std::to_string(DurationMs()) + " ms)");
  playing_ = paused_ = false;
  atEnd_ = true;
  SetTrack(DurationMs());
  ShowPosition(DurationMs());
  timer1_->stop();
  emit ReachedEnd();
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
  CloseFile();
  QWidget::closeEvent(event);
}

}  // namespace vl::console
