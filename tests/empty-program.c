/* SPDX-License-Identifier: MIT */
/* What a run of box-volume is weighed against: a program that does nothing
   and loads only the C library. */
int main(void)
{
	return 0;
}
