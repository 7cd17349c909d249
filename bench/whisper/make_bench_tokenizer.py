#!/usr/bin/python3
"""Writes a tokenizer.json with the multilingual Whisper layout (51865 ids) for the random benchmark model.

usage: make_bench_tokenizer.py OUTPUT_FOLDER

Byte tokens first, then filler words up to <|endoftext|> at 50257, then <|startoftranscript|>, 99 language
tokens, the task, start and no-timestamps tokens, and the 1501 timestamps <|0.00|> to <|30.00|>.
"""
import json
import os
import sys

LANGUAGES = ("en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no th ur "
             "hr bg lt la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl mr pa si "
             "km sn yo so af oc ka be tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg as tt haw ln ha "
             "ba jw su").split()


def byte_alphabet():
    bs = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
    cs, n = bs[:], 0
    for b in range(256):
        if b not in bs:
            bs.append(b)
            cs.append(256 + n)
            n += 1
    return [chr(c) for c in cs]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    vocab = {}
    for piece in byte_alphabet():
        vocab[piece] = len(vocab)
    while len(vocab) < 50257:
        vocab[f"w{len(vocab)}"] = len(vocab)
    specials = ["<|endoftext|>", "<|startoftranscript|>"] + [f"<|{code}|>" for code in LANGUAGES]
    specials += ["<|translate|>", "<|transcribe|>", "<|startoflm|>", "<|startofprev|>", "<|nocaptions|>",
                 "<|notimestamps|>"] + [f"<|{i * 0.02:.2f}|>" for i in range(1501)]
    added = [{"id": 50257 + i, "content": c, "single_word": False, "lstrip": False, "rstrip": False,
              "normalized": False, "special": True} for i, c in enumerate(specials)]
    assert added[-1]["id"] == 51864
    tokenizer = {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added, "normalizer": None,
        "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True, "use_regex": True},
        "post_processor": None,
        "decoder": {"type": "ByteLevel", "add_prefix_space": True, "trim_offsets": True, "use_regex": True},
        "model": {"type": "BPE", "dropout": None, "unk_token": None, "continuing_subword_prefix": "",
                  "end_of_word_suffix": "", "fuse_unk": False, "vocab": vocab, "merges": []},
    }
    tmp = os.path.join(out, "tokenizer.json.part")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(tokenizer, f, ensure_ascii=False)
    os.replace(tmp, os.path.join(out, "tokenizer.json"))


if __name__ == "__main__":
    main()
