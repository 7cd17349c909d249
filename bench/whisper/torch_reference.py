#!/usr/bin/python3
"""The benchmark's PyTorch side: runs the reference encoder and cached decoder on request.

usage: torch_reference.py MODEL_FOLDER THREADS
Reads commands from stdin, one per line, and answers each with one line:
  encode MEL_FILE OUT_FILE       mel: float32 [n_mels, 3000]; writes the encoder output (float32) to OUT_FILE
                                 -> "ok SECONDS"
  decode AUDIO_FILE STEPS TOKEN  greedy decoding of STEPS single-token steps from TOKEN over the encoder
                                 output in AUDIO_FILE -> "ok SECONDS TOKEN TOKEN ..."
Times cover the computation only, measured with perf_counter.
"""
import json
import os
import sys
import time

import numpy as np
import torch

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "whisper"))
import whisper_reference as ref  # noqa: E402


def main():
    folder, threads = sys.argv[1], int(sys.argv[2])
    torch.set_num_threads(threads)
    with open(os.path.join(folder, "config.json")) as f:
        config = json.load(f)
    model = ref.Reference(config, ref.read_safetensors(os.path.join(folder, "model.safetensors")), torch.float32)
    d = config["d_model"]
    print("ready", flush=True)
    with torch.inference_mode():
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            if words[0] == "encode":
                mel = torch.from_numpy(np.fromfile(words[1], dtype=np.float32)).view(config["num_mel_bins"], -1)
                start = time.perf_counter()
                out = model.encode(mel)
                seconds = time.perf_counter() - start
                out.numpy().astype(np.float32).tofile(words[2])
                print(f"ok {seconds}", flush=True)
            elif words[0] == "decode":
                audio = torch.from_numpy(np.fromfile(words[1], dtype=np.float32)).view(-1, d)
                steps, token = int(words[2]), int(words[3])
                tokens = []
                start = time.perf_counter()
                state = model.start_decoding(audio)
                for _ in range(steps):
                    token = int(model.step(state, token).argmax())
                    tokens.append(token)
                seconds = time.perf_counter() - start
                print("ok", seconds, *tokens, flush=True)
            else:
                print("error unknown command", flush=True)


if __name__ == "__main__":
    main()
