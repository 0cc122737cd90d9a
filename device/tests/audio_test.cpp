int dummy_audio_test;
