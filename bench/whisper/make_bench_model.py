#!/usr/bin/python3
"""Writes random fp32 weights with whisper-small's dimensions in the Hugging Face layout (about 1 GB).

usage: make_bench_model.py OUTPUT_FOLDER     (seeded: every run writes the same files)
"""
import json
import os
import sys

import torch

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "whisper"))
import whisper_reference as ref  # noqa: E402

SMALL = {
    "model_type": "whisper", "d_model": 768, "encoder_layers": 12, "encoder_attention_heads": 12,
    "decoder_layers": 12, "decoder_attention_heads": 12, "encoder_ffn_dim": 3072, "decoder_ffn_dim": 3072,
    "num_mel_bins": 80, "vocab_size": 51865, "max_source_positions": 1500, "max_target_positions": 448,
    "activation_function": "gelu", "scale_embedding": False, "pad_token_id": 50257, "bos_token_id": 50257,
    "eos_token_id": 50257, "decoder_start_token_id": 50258,
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    weights = ref.random_weights(SMALL, torch.Generator().manual_seed(768))
    with open(os.path.join(out, "config.json"), "w") as f:
        json.dump(SMALL, f, indent=2)
    with open(os.path.join(out, "generation_config.json"), "w") as f:
        json.dump({"decoder_start_token_id": 50258, "eos_token_id": 50257, "no_timestamps_token_id": 50363}, f)
    tmp = os.path.join(out, "model.safetensors.part")
    ref.write_safetensors(tmp, weights, "F32", {"format": "pt"})
    os.replace(tmp, os.path.join(out, "model.safetensors"))


if __name__ == "__main__":
    main()
