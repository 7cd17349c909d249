#!/usr/bin/python3
"""Greedy decoding of the tiny checkpoint's test signal in PyTorch, as the reference for the C++ decoder.

usage: decode_reference.py FIXTURE_FOLDER

Reads FIXTURE_FOLDER/tiny-f32 and reference.safetensors (written by make_tiny_model.py) and writes
FIXTURE_FOLDER/decoding.json: for each case, the detected language, the no-speech probability and the greedy
tokens of the first window, with Whisper's suppression and timestamp rules and no temperature fallback.
"""
import json
import math
import os
import sys

import torch

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "whisper"))
import whisper_reference as ref  # noqa: E402


def main():
    out = sys.argv[1]
    folder = os.path.join(out, "tiny-f32")
    with open(os.path.join(folder, "config.json")) as f:
        config = json.load(f)
    with open(os.path.join(folder, "generation_config.json")) as f:
        generation = json.load(f)
    with open(os.path.join(folder, "tokenizer.json"), encoding="utf-8") as f:
        tokenizer = json.load(f)
    ids = {t["content"]: t["id"] for t in tokenizer["added_tokens"]}
    size = max(ids.values()) + 1
    eot, sot = ids["<|endoftext|>"], ids["<|startoftranscript|>"]
    no_timestamps, ts_begin = ids["<|notimestamps|>"], ids["<|0.00|>"]
    ts_end = ts_begin + sum(1 for k in ids if k.startswith("<|") and k[2:3].isdigit())
    languages = generation["lang_to_id"]
    suppress = list(generation["suppress_tokens"]) + [ids[k] for k in (
        "<|translate|>", "<|transcribe|>", "<|startoftranscript|>", "<|startofprev|>", "<|startoflm|>",
        "<|nospeech|>")]

    model = ref.Reference(config, ref.read_safetensors(os.path.join(folder, "model.safetensors")))
    signal = ref.read_safetensors(os.path.join(out, "reference.safetensors"))["signal"]
    audio = model.encode(ref.log_mel(signal, config["num_mel_bins"]).float())

    def filtered(logits, sampled, timestamps):
        logits = logits.clone()
        logits[size:] = -math.inf
        logits[suppress] = -math.inf
        logits[no_timestamps] = -math.inf
        if not timestamps:
            logits[ts_begin:ts_end] = -math.inf
            return logits
        last = len(sampled) >= 1 and sampled[-1] >= ts_begin
        penultimate = len(sampled) < 2 or sampled[-2] >= ts_begin
        if last:
            if penultimate:
                logits[ts_begin:ts_end] = -math.inf
            else:
                logits[:eot] = -math.inf
        stamps = [t for t in sampled if t >= ts_begin]
        if stamps:
            bound = stamps[-1] if last and not penultimate else stamps[-1] + 1
            logits[ts_begin:bound] = -math.inf
        if not sampled:
            logits[:ts_begin] = -math.inf
        if torch.logsumexp(logits[ts_begin:ts_end], 0) > logits[:ts_begin].max():
            logits[:ts_begin] = -math.inf
        return logits

    def decode(language, timestamps):
        state = model.start_decoding(audio)
        first = model.step(state, sot)
        no_speech = float(torch.softmax(first, 0)[ids["<|nospeech|>"]])
        if language is None:
            language = max(languages, key=lambda k: (float(first[languages[k]]), -languages[k]))[2:-2]
        prompt = [languages[f"<|{language}|>"], ids["<|transcribe|>"]] + ([] if timestamps else [no_timestamps])
        for t in prompt:
            logits = model.step(state, t)
        limit = min(224, config["max_target_positions"] - 1 - len(prompt))
        sampled = []
        for i in range(limit):
            token = int(filtered(logits, sampled, timestamps).argmax())
            if token == eot:
                break
            sampled.append(token)
            if i + 1 < limit:
                logits = model.step(state, token)
        return {"language": language, "noSpeech": no_speech, "tokens": sampled}

    cases = {
        "en-samples": decode("en", False),
        "detected-samples": decode(None, False),
        "de-files": decode("de", True),
    }
    with open(os.path.join(out, "decoding.json"), "w") as f:
        json.dump(cases, f, indent=1)


if __name__ == "__main__":
    main()
