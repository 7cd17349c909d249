#!/usr/bin/python3
"""Writes a tiny random Whisper checkpoint in the Hugging Face layout and its reference outputs.

usage: make_tiny_model.py OUTPUT_FOLDER

OUTPUT_FOLDER/tiny-f32, tiny-f16, tiny-bf16: config.json, generation_config.json, tokenizer.json and
model.safetensors, the same weights stored in three dtypes (the weights are chosen to be exact in all three).
OUTPUT_FOLDER/reference.safetensors: the test signal, its log-mel (80 and 128 bins), the encoder output for the
80-bin mel, the decoder logits over the token sequence in reference.json, and the logits of 16 greedy steps
after its 4-token prompt (the tokens they choose are "greedy" in reference.json). OUTPUT_FOLDER/signal.wav: the test
signal as 32-bit float WAV. Seeded, so every run writes the same files.
"""
import json
import os
import struct
import sys

import torch

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whisper_reference as ref  # noqa: E402


def bytes_to_unicode():
    """The byte-level BPE alphabet: every byte maps to a printable character."""
    bs = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
    cs = bs[:]
    n = 0
    for b in range(256):
        if b not in bs:
            bs.append(b)
            cs.append(256 + n)
            n += 1
    return dict(zip(bs, map(chr, cs)))


def make_tokenizer():
    byte_map = bytes_to_unicode()

    def piece(b):
        return "".join(byte_map[x] for x in b)

    vocab = {}
    for b in sorted(byte_map, key=lambda x: ord(byte_map[x])):
        vocab[byte_map[b]] = len(vocab)
    merge_pairs = [
        (b" ", b"t"), (b"h", b"e"), (b" t", b"he"), (b"i", b"n"), (b"e", b"r"), (b" ", b"w"), (b"o", b"r"),
        (b" w", b"or"), (b"l", b"d"), (b" wor", b"ld"), (b" ", b"a"), (b"\xc3", b"\xa4"), (b"\xe6", b"\x97"),
        (b"\xe6\x97", b"\xa5"), (b"\xd0", b"\xbc"), (b"'", b"s"),
    ]
    merges = []
    for a, b in merge_pairs:
        merges.append(piece(a) + " " + piece(b))
        vocab[piece(a + b)] = len(vocab)
    eot = len(vocab)
    vocab["<|endoftext|>"] = eot
    specials = ["<|endoftext|>", "<|startoftranscript|>"]
    languages = ["en", "zh", "de", "es", "ru", "ko", "fr", "ja"]
    specials += [f"<|{lang}|>" for lang in languages]
    specials += ["<|translate|>", "<|transcribe|>", "<|startoflm|>", "<|startofprev|>", "<|nospeech|>",
                 "<|notimestamps|>"]
    specials += [f"<|{i * 0.02:.2f}|>" for i in range(26)]
    ids = {}
    added = []
    for i, content in enumerate(specials):
        ids[content] = eot + i
        added.append({"id": eot + i, "content": content, "single_word": False, "lstrip": False, "rstrip": False,
                      "normalized": False, "special": True})
    tokenizer = {
        "version": "1.0",
        "truncation": None,
        "padding": None,
        "added_tokens": added,
        "normalizer": None,
        "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True, "use_regex": True},
        "post_processor": None,
        "decoder": {"type": "ByteLevel", "add_prefix_space": True, "trim_offsets": True, "use_regex": True},
        "model": {"type": "BPE", "dropout": None, "unk_token": None, "continuing_subword_prefix": "",
                  "end_of_word_suffix": "", "fuse_unk": False, "vocab": vocab, "merges": merges},
    }
    return tokenizer, ids, languages


def write_wav_f32(path, samples):
    data = samples.numpy().astype("<f4").tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, ref.SAMPLE_RATE, ref.SAMPLE_RATE * 4, 4, 32))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def exact_in_all_dtypes(t):
    """Rounds to bfloat16 and flushes what half precision cannot hold, so F32, F16 and BF16 files agree."""
    t = t.to(torch.bfloat16).to(torch.float32)
    return torch.where(t.abs() < 2.0**-14, torch.zeros_like(t), t)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    gen = torch.Generator().manual_seed(20261216)
    tokenizer, ids, languages = make_tokenizer()
    vocab_size = max(t["id"] for t in tokenizer["added_tokens"]) + 1
    eot, sot = ids["<|endoftext|>"], ids["<|startoftranscript|>"]
    config = {
        "model_type": "whisper", "architectures": ["WhisperForConditionalGeneration"],
        "d_model": 64, "encoder_layers": 2, "encoder_attention_heads": 4, "decoder_layers": 2,
        "decoder_attention_heads": 4, "encoder_ffn_dim": 128, "decoder_ffn_dim": 128, "num_mel_bins": 80,
        "vocab_size": vocab_size, "max_source_positions": 1500, "max_target_positions": 32,
        "activation_function": "gelu", "scale_embedding": False, "pad_token_id": eot, "bos_token_id": eot,
        "eos_token_id": eot, "decoder_start_token_id": sot, "torch_dtype": "float32",
    }
    generation = {
        "decoder_start_token_id": sot, "eos_token_id": eot, "pad_token_id": eot, "bos_token_id": eot,
        "is_multilingual": True, "max_initial_timestamp_index": 50, "max_length": 32,
        "no_timestamps_token_id": ids["<|notimestamps|>"], "prev_sot_token_id": ids["<|startofprev|>"],
        "lang_to_id": {f"<|{lang}|>": ids[f"<|{lang}|>"] for lang in languages},
        "task_to_id": {"transcribe": ids["<|transcribe|>"], "translate": ids["<|translate|>"]},
        "suppress_tokens": [1, 2, 7, 14],
        "begin_suppress_tokens": [220, eot],
        "alignment_heads": [[1, 0], [1, 2]],
    }
    weights = {k: exact_in_all_dtypes(v) for k, v in ref.random_weights(config, gen).items()}
    for dtype in ("F32", "F16", "BF16"):
        folder = os.path.join(out, "tiny-" + dtype.lower())
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config.json"), "w") as f:
            json.dump(config, f, indent=2)
        with open(os.path.join(folder, "generation_config.json"), "w") as f:
            json.dump(generation, f, indent=2)
        with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as f:
            json.dump(tokenizer, f, indent=2, ensure_ascii=False)
        ref.write_safetensors(os.path.join(folder, "model.safetensors"), weights, dtype, {"format": "pt"})

    signal = ref.test_signal(5.0, gen)
    write_wav_f32(os.path.join(out, "signal.wav"), signal)
    model = ref.Reference(config, weights)
    mel80 = ref.log_mel(signal, 80)
    mel128 = ref.log_mel(signal, 128)
    encoded = model.encode(mel80.float())
    tokens = [sot, ids["<|en|>"], ids["<|transcribe|>"], ids["<|notimestamps|>"], 258, 265, 72, 267]
    logits = model.decode(tokens, encoded.float())
    # The cached step-by-step decoder (the benchmark's reference) must agree with the full pass.
    state = model.start_decoding(encoded.float())
    stepped = torch.stack([model.step(state, t) for t in tokens])
    assert torch.allclose(stepped, logits, rtol=0, atol=1e-9 * float(logits.abs().max())), "cached decoder differs"
    # Greedy decoding after the prompt: each step takes the most likely token of the last.
    state = model.start_decoding(encoded.float())
    for t in tokens[:3]:
        model.step(state, t)
    greedy, greedy_logits, token = [], [], tokens[3]
    for _ in range(16):
        row = model.step(state, token)
        token = int(row.argmax())
        greedy.append(token)
        greedy_logits.append(row)
    ref.write_safetensors(os.path.join(out, "reference.safetensors"), {
        "signal": signal, "mel80": mel80.float(), "mel128": mel128.float(), "encoder": encoded.float(),
        "logits": logits.float(), "greedy_logits": torch.stack(greedy_logits).float(),
    })
    with open(os.path.join(out, "reference.json"), "w") as f:
        json.dump({"tokens": tokens, "prefix": 4, "greedy": greedy}, f)


if __name__ == "__main__":
    main()
