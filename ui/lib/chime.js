// Velnor's own notification sound: two short tones made in the page, played when the person chose the
// chime (the desktop's notification then stays silent).

/// The tones, as [frequency in Hz, start in seconds, length in seconds].
const kTones = [[880, 0, 0.12], [1320, 0.14, 0.18]];

let context = null;

export function playChime() {
  try {
    const Audio = window.AudioContext || window.webkitAudioContext;
    if (!Audio) return;
    context = context || new Audio();
    const now = context.currentTime;
    for (const [frequency, start, length] of kTones) {
      const tone = context.createOscillator();
      const gain = context.createGain();
      tone.frequency.value = frequency;
      gain.gain.setValueAtTime(0.15, now + start);
      gain.gain.exponentialRampToValueAtTime(0.001, now + start + length);
      tone.connect(gain).connect(context.destination);
      tone.start(now + start);
      tone.stop(now + start + length);
    }
  } catch (error) {
    console.error(`chime: ${error}`);
  }
}
